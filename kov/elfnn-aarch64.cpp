// The AArch64 link back end, compiled once for LP64 (ELF64) and once for ILP32 (ELF32): the link table and the
// relocation scan, dynamic sections with the PLT and GOT, relocate_section with TLS relaxation, long-branch stubs
// and the Cortex-A53 erratum veneers.
#include "kov/elf64-aarch64.h"
#include "kov/elfxx-aarch64.h"

#include "support/hashtab.h"
#include "support/objpool.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>
#include <algorithm>

#ifndef AARCH64_ARCH_SIZE
#error "AARCH64_ARCH_SIZE must be 64 or 32"
#endif

#if AARCH64_ARCH_SIZE == 64
// Pastes the data model's prefix onto the names other files link against, so the two builds of
// this source can live in one program. Functions in the unnamed namespaces need no prefix, because
// each build has its own copy of them.
#define AARCH64_NN(name) elf64_aarch64_##name
#else
#define AARCH64_NN(name) elf32_aarch64_##name
#endif

namespace {

// ---------------------------------------------------------------------------------------------------------------
// The data model: what differs between the LP64 and the ILP32 copy.

constexpr bool LP64 = AARCH64_ARCH_SIZE == 64;
// GOT offsets, slot indexes and section sizes below are multiples of this, and put_got_word stores
// exactly this width. Slot 3 therefore starts at byte 24 for LP64 and at byte 12 for ILP32.
constexpr uint64_t GOT_ENTRY_SIZE = LP64 ? 8 : 4;
// Sizing adds this many bytes for each dynamic relocation it expects, and append_rela later cuts
// the same space into slots of this size. It has to equal the record size that encode_rela writes,
// or the slots would overlap or leave gaps.
constexpr uint64_t RELA_SIZE = LP64 ? 24 : 12;
// Size of the thread control block the thread pointer addresses. The executable's TLS block starts
// after it, at the next multiple of the block's alignment, which is what tls_bias works out.
constexpr uint64_t TCB_SIZE = LP64 ? 16 : 8;
// Packing of r_info: the symbol index lies above this bit and the relocation type below it. Symbol
// 5 with type 283 is 0x50000011b in LP64; in ILP32 symbol 5 with type 21 is 0x515.
constexpr unsigned SYMBOL_SHIFT = LP64 ? 32 : 8;
constexpr uint64_t TYPE_MASK = LP64 ? 0xffffffff : 0xff;
constexpr const char* FINAL_LINK_RELOCATE = LP64 ? "elf64_aarch64_final_link_relocate" : "elf32_aarch64_final_link_relocate";
constexpr const char* SOURCE = "elfnn-aarch64";

// ELF types the back end writes itself.
constexpr uint32_t R_NONE = 0;
// A second relocation type that does nothing. For ILP32 it coincides with R_NONE, so code that
// must ignore empty relocations tests both names and is right for both data models.
constexpr uint32_t R_NULL = LP64 ? 256 : 0;
constexpr uint32_t R_COPY = LP64 ? 1024 : 180;
constexpr uint32_t R_GLOB_DAT = LP64 ? 1025 : 181;
constexpr uint32_t R_JUMP_SLOT = LP64 ? 1026 : 182;
constexpr uint32_t R_RELATIVE = LP64 ? 1027 : 183;
constexpr uint32_t R_TLS_DTPMOD = LP64 ? 1028 : 184;
constexpr uint32_t R_TLS_DTPREL = LP64 ? 1029 : 185;
constexpr uint32_t R_TLS_TPREL = LP64 ? 1030 : 186;
constexpr uint32_t R_TLSDESC = LP64 ? 1031 : 187;
constexpr uint32_t R_IRELATIVE = LP64 ? 1032 : 188;
constexpr uint32_t R_JUMP26 = LP64 ? 282 : 20;
constexpr uint32_t R_CALL26 = LP64 ? 283 : 21;
constexpr uint32_t R_ADR_PREL_PG_HI21 = LP64 ? 275 : 11;
constexpr uint32_t R_ADD_ABS_LO12_NC = LP64 ? 277 : 12;
constexpr uint32_t R_PREL_LONG = LP64 ? 260 : 3;  // PREL64 / P32_PREL32
// Has one value for both data models although it does not fit the eight type bits of ILP32.
// tls_relax consults it only after it has left the ILP32 case, so the two never meet.
constexpr uint32_t R_TLSGD_MOVW_G0_NC = 516;
constexpr uint32_t R_TLSDESC_ADR_PREL21 = LP64 ? 561 : 123;
constexpr uint32_t R_TLSDESC_CALL = LP64 ? 569 : 127;
// Highest relocation type accepted, equal to the LP64 R_IRELATIVE. An ILP32 type is masked to
// eight bits and so cannot exceed it; there the check for a missing howto does the work.
constexpr uint32_t MAX_TYPE = 1032;
// The dynamic tag that marks an output whose PLT serves functions of the variant procedure-call standard.
constexpr uint64_t DT_AARCH64_VARIANT_PCS = 0x70000005;

// The pointer-sized absolute data kind.
constexpr kov_reloc_code POINTER_CODE = LP64 ? KOV_RELOC_AARCH64_64 : KOV_RELOC_AARCH64_32;

const kov_howto* howto_of_code(kov_reloc_code code) { return AARCH64_NN(howto_for_internal_code)(code); }
kov_reloc_code code_of_type(kov_file* file, uint32_t type) { return AARCH64_NN(code_for_type)(file, type); }
// Turns an internal code into the ELF type that is stored in r_info. A code without a howto gives
// R_NONE, so a relocation retyped to it becomes one that does nothing.
uint32_t type_of_code(kov_reloc_code code) {
  const kov_howto* h = howto_of_code(code);
  return h != nullptr ? h->type : R_NONE;
}

uint64_t reloc_symbol(uint64_t r_info) { return r_info >> SYMBOL_SHIFT; }
uint32_t reloc_type(uint64_t r_info) { return static_cast<uint32_t>(r_info & TYPE_MASK); }
// The type is ORed in without a mask, so it must already fit below SYMBOL_SHIFT; a wider one would
// change the symbol index.
uint64_t make_info(uint64_t symbol, uint32_t type) { return symbol << SYMBOL_SHIFT | type; }

void encode_rela(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  // The record layout differs by data model, and so does the split of r_info, so callers build
  // r_info with make_info before they come here.
  if constexpr (LP64) elf64_encode_rela(file, r, bytes);
  else elf32_encode_rela(file, r, bytes);
}

// GOT words are stored in the output's byte order, at the data model's width.
void put_got_word(kov_file* output, uint8_t* at, uint64_t value) {
  if constexpr (LP64) output->target->store_data_64(value, at);
  else output->target->store_data_32(value, at);
}

void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// Declared ahead of its definition because link_table_create, which stands before the PLT
// templates, gives a new table the plain PLT.
void set_plain_plt(elf_aarch64_link_table* table);

// Final address of an input section's first byte. A null section, or one that was given no output
// section, yields 0, which looks like an ordinary address; code that must tell the two apart asks
// placed_in first.
uint64_t output_address(const kov_section* s) {
  return s != nullptr && s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

// Clears the low twelve bits, so 0x412345 becomes 0x412000. ADRP counts in 4 KiB pages, so its
// field is made from the difference of two such values.
constexpr uint64_t page_of(uint64_t x) { return x & ~uint64_t{0xfff}; }

// Tests an inclusive range of the enumeration, which makes the declaration order of kov_reloc_code
// part of this code's logic. A code inserted in the middle of a range joins the group that the
// range stands for.
bool is_code(kov_reloc_code c, kov_reloc_code first, kov_reloc_code last) { return c >= first && c <= last; }

// ---------------------------------------------------------------------------------------------------------------
// GOT kinds of relocation codes

uint32_t got_kind_of_code(kov_reloc_code c) {
  using enum kov_reloc_code;
  // Says what sort of GOT words a code's instruction reads. The answer is a bit, so the kinds of
  // several relocations against one symbol can be combined by merge_got_kind.
  if (is_code(c, KOV_RELOC_AARCH64_GOT_LD_PREL19, KOV_RELOC_AARCH64_LD64_GOTPAGE_LO15)) return AARCH64_GOT_NORMAL;
  switch (c) {
    case KOV_RELOC_AARCH64_TLSGD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSGD_ADR_PREL21:
    case KOV_RELOC_AARCH64_TLSGD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSGD_MOVW_G0_NC:
    case KOV_RELOC_AARCH64_TLSGD_MOVW_G1:
    // Local-dynamic accesses share the general-dynamic kind because both read a pair of GOT words.
    // fill_tls_got tells them apart again by the code, to leave the offset word at zero when the
    // loader supplies the module.
    case KOV_RELOC_AARCH64_TLSLD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSLD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSLD_ADR_PREL21: return AARCH64_GOT_TLS_GD;
    default: break;
  }
  if (is_code(c, KOV_RELOC_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21, KOV_RELOC_AARCH64_TLSIE_MOVW_GOTTPREL_G1))
    return AARCH64_GOT_TLS_IE;
  if (is_code(c, KOV_RELOC_AARCH64_TLSDESC_LD_PREL19, KOV_RELOC_AARCH64_TLSDESC_CALL)) return AARCH64_GOT_TLSDESC_GD;
  return AARCH64_GOT_UNKNOWN;
}

// The descriptor kinds the scan counts (the three marker kinds of a descriptor call are left to relaxation).
bool scan_counts_got(kov_reloc_code c) {
  return got_kind_of_code(c) != AARCH64_GOT_UNKNOWN && c != KOV_RELOC_AARCH64_TLSDESC_LDR &&
         c != KOV_RELOC_AARCH64_TLSDESC_ADD && c != KOV_RELOC_AARCH64_TLSDESC_CALL;
}

bool is_movw_absolute_nc(kov_reloc_code c) {
  return c == KOV_RELOC_AARCH64_MOVW_G0_NC || c == KOV_RELOC_AARCH64_MOVW_G1_NC || c == KOV_RELOC_AARCH64_MOVW_G2_NC ||
         c == KOV_RELOC_AARCH64_MOVW_G3;
}

// Absolute fields narrower than a pointer. Position-independent output has no dynamic relocation
// of that width to fall back on here, so the scan refuses them for allocated sections. In ILP32
// the 32-bit kind is the pointer kind and is not in this group.
bool is_small_absolute(kov_reloc_code c) {
  return c == KOV_RELOC_AARCH64_16 || (LP64 && c == KOV_RELOC_AARCH64_32);
}

// Combines what is known of a symbol with one more access. General-dynamic followed by a
// descriptor keeps both bits; initial-exec followed by general-dynamic first gains both and is
// then cut back to initial-exec. Where one side is the normal kind, the newer kind replaces the
// older one.
uint32_t merge_got_kind(uint32_t old_kind, uint32_t new_kind) {
  if ((old_kind & AARCH64_GOT_GD_ANY) != 0 && (new_kind & AARCH64_GOT_GD_ANY) != 0) new_kind |= old_kind;
  else if (old_kind != AARCH64_GOT_UNKNOWN && old_kind != AARCH64_GOT_NORMAL && new_kind != AARCH64_GOT_NORMAL)
    new_kind |= old_kind;
  // One initial-exec word is enough for a symbol that has any initial-exec access, because
  // tls_can_relax then lets its general-dynamic and descriptor accesses use that word. Keeping the
  // other bits would reserve words that no instruction reads.
  if ((new_kind & AARCH64_GOT_TLS_IE) != 0 && (new_kind & AARCH64_GOT_GD_ANY) != 0) new_kind &= ~AARCH64_GOT_GD_ANY;
  return new_kind;
}

// ---------------------------------------------------------------------------------------------------------------
// Entries and tables

elf_aarch64_link_entry* aarch64_entry(elf_link_entry* e) { return reinterpret_cast<elf_aarch64_link_entry*>(e); }

// Null when the link's table is not an AArch64 one. The exported hooks test for that; helpers such
// as finish_plt_entry and allocate_dynrelocs use the result directly, because their callers have
// made the test.
elf_aarch64_link_table* aarch64_table(const kov_link_info* info) { return elf_aarch64_link_table_of(info); }

// The per-symbol GOT records of an input, indexed by local symbol number, or null until
// make_local_records has run for it. Bound an index with local_symbol_count before using it.
aarch64_local_symbol* local_records(kov_file* file) {
  elf_aarch64_file_data* d = elf_aarch64_data(file);
  return d != nullptr ? static_cast<aarch64_local_symbol*>(d->local_link_data) : nullptr;
}

uint64_t symbol_count(kov_file* file) {
  const elf_section_header& h = elf_data(file)->symtab_header;
  // A header with a zero entry size counts as an empty table, which avoids a division by zero and
  // makes later range checks on symbol indexes fail.
  return h.sh_entsize != 0 ? h.sh_size / h.sh_entsize : 0;
}
// The locals come first; a hostile header may claim more of them than the table holds.
uint64_t local_symbol_count(kov_file* file) {
  return std::min<uint64_t>(elf_data(file)->symtab_header.sh_info, symbol_count(file));
}

// An input's local symbols, decoded: those a reader of the link kept with the file (the relocation cookies of
// section collection keep them, as records), else decoded from the file into *decoded; false when they cannot
// be read.
bool local_symbols_of(kov_file* f, const elf_symbol_record** locals, elf_heap_ptr<elf_symbol_record>* decoded) {
  const elf_section_header* symtab = &elf_data(f)->symtab_header;
  // On this path the symbols belong to the file and *decoded stays empty. On the other path
  // *locals points into *decoded, so the caller must keep that holder alive for as long as it
  // reads the symbols.
  if (symtab->contents != nullptr) {
    *locals = reinterpret_cast<const elf_symbol_record*>(symtab->contents);
    return true;
  }
  // Both callers leave early when the file has no local symbols, so a null answer here can be
  // treated as a read failure.
  decoded->reset(kov_elf_get_elf_syms(f, symtab, local_symbol_count(f), 0, nullptr, nullptr, nullptr));
  *locals = decoded->get();
  return *locals != nullptr;
}

// Creates the local records on the first GOT reference from an input. They are zeroed, which gives
// a reference count of nothing, and live in the file's pool, so no one frees them. Null means that
// memory ran out or the file has no AArch64 data.
aarch64_local_symbol* make_local_records(kov_file* file) {
  elf_aarch64_file_data* d = elf_aarch64_data(file);
  if (d == nullptr) return nullptr;
  if (d->local_link_data == nullptr) {
    uint64_t n = local_symbol_count(file);
    // At least one record is requested, so a file without local symbols does not ask the pool for
    // zero bytes.
    d->local_link_data = kov_pool_zalloc(file, (n != 0 ? n : 1) * sizeof(aarch64_local_symbol));
  }
  return static_cast<aarch64_local_symbol*>(d->local_link_data);
}

// Builds an entry in layers: the AArch64-sized block is allocated when the caller brings none, the
// generic constructor fills the common part, and the target's fields follow. Allocating the
// generic size instead would let the last assignments write past the block.
kov_hash_entry* link_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(elf_aarch64_link_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = elf_link_hash_entry_create(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* e = reinterpret_cast<elf_aarch64_link_entry*>(entry);
  e->gotplt_slot_offset = -1;
  e->got_kind = AARCH64_GOT_UNKNOWN;
  e->last_stub_found = nullptr;
  // Minus one means that no descriptor words are reserved. got_entry_reserved relies on it to
  // refuse a relocation that has no GOT space of its own.
  e->tlsdesc_got_offset = static_cast<uint64_t>(-1);
  return entry;
}

// The same layered construction for stubs. The entry starts without a kind, and whoever adds it
// must set the kind and the destination before the next resize_stubs, because size_one_stub aborts
// on a kind outside its range.
kov_hash_entry* stub_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(aarch64_stub_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = kov_hash_new_entry(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* s = reinterpret_cast<aarch64_stub_entry*>(entry);
  s->stub_section = nullptr;
  s->stub_position = 0;
  s->dest_value = 0;
  s->dest_section = nullptr;
  s->kind = AARCH64_STUB_NONE;
  s->symbol = nullptr;
  s->group_section = nullptr;
  s->adrp_site_offset = 0;
  return entry;
}

// Local indirect functions are keyed by their file's first section id and their symbol index.
uint32_t local_ifunc_hash(const void* element) {
  // Two fields of the generic entry are borrowed as the key: symbol_index holds the section id and
  // dynamic_string_index the symbol index. Id 0x1234 with index 7 hashes to 0x34120007: the id's
  // low bytes go to the top and the index stays at the bottom.
  const auto* e = static_cast<const elf_link_entry*>(element);
  uint32_t id = static_cast<uint32_t>(e->symbol_index), index = e->dynamic_string_index;
  return (((id & 0xff) << 24) | ((id & 0xff00) << 8)) ^ index ^ (id >> 16);
}

// Compares both halves of the key, so two files with the same symbol index, or two hashes that
// collide, still get separate entries.
int local_ifunc_equal(const void* stored, const void* probe) {
  const auto* a = static_cast<const elf_link_entry*>(stored);
  const auto* b = static_cast<const elf_link_entry*>(probe);
  return a->symbol_index == b->symbol_index && a->dynamic_string_index == b->dynamic_string_index;
}

// Teardown installed as the table's free hook once everything exists. The AArch64 parts go first
// because they are reached through the table, and the generic teardown of that table comes last.
void link_table_free(kov_file* output) {
  auto* table = reinterpret_cast<elf_aarch64_link_table*>(kov_link_table_of(output));
  if (table != nullptr) {
    if (table->local_ifunc_table != nullptr) open_hash_delete(table->local_ifunc_table);
    if (table->local_ifunc_pool != nullptr) object_pool_free(table->local_ifunc_pool);
    table->local_ifunc_table = nullptr;
    table->local_ifunc_pool = nullptr;
    kov_hash_table_release(&table->stub_table);
    std::free(table->erratum_sites);
    table->erratum_sites = nullptr;
    std::free(table->stub_groups);
    std::free(table->input_lists);
    table->stub_groups = nullptr;
    table->input_lists = nullptr;
  }
  elf_link_hash_table_destroy(output);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TLS transitions: whether a TLS access may take a cheaper model, and the kind it becomes.

namespace {

// First gate for TLS relaxation: codes outside this list keep their model whatever the symbol is.
// The MOVW general-dynamic codes pass for ILP32 too, but tls_transition_code then hands them back
// unchanged, so nothing is rewritten.
bool tls_relaxable_code(kov_reloc_code c) {
  switch (c) {
    case KOV_RELOC_AARCH64_TLSGD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSGD_ADR_PREL21:
    case KOV_RELOC_AARCH64_TLSGD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSGD_MOVW_G0_NC:
    case KOV_RELOC_AARCH64_TLSGD_MOVW_G1:
    case KOV_RELOC_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21:
    case KOV_RELOC_AARCH64_TLSIE_LD_GOTTPREL_PREL19:
    case KOV_RELOC_AARCH64_TLSLD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSLD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSLD_ADR_PREL21:
    case KOV_RELOC_AARCH64_TLSDESC_LD_PREL19:
    case KOV_RELOC_AARCH64_TLSDESC_ADR_PREL21:
    case KOV_RELOC_AARCH64_TLSDESC_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSDESC_ADD_LO12:
    case KOV_RELOC_AARCH64_TLSDESC_OFF_G1:
    case KOV_RELOC_AARCH64_TLSDESC_OFF_G0_NC:
    case KOV_RELOC_AARCH64_TLSDESC_LDR:
    case KOV_RELOC_AARCH64_TLSDESC_ADD:
    case KOV_RELOC_AARCH64_TLSDESC_CALL: return true;
    // The load in these sequences has the width of a pointer, so each width can be relaxed only in
    // the data model it belongs to.
    case KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC:
    case KOV_RELOC_AARCH64_TLSDESC_LD64_LO12: return LP64;
    case KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC:
    case KOV_RELOC_AARCH64_TLSDESC_LD32_LO12_NC: return !LP64;
    default: return false;
  }
}

// Reads the kind gathered so far. During the scan that is what the earlier relocations
// contributed; when sections are relocated it is the final merged kind. A local symbol without a
// record, or with an index out of range, counts as unknown.
uint32_t symbol_got_kind(kov_file* input, elf_link_entry* h, uint64_t index) {
  if (h != nullptr) return aarch64_entry(h)->got_kind;
  aarch64_local_symbol* locals = local_records(input);
  if (locals == nullptr || index >= local_symbol_count(input)) return AARCH64_GOT_UNKNOWN;
  return locals[index].got_kind;
}

// Decides whether an access may change its model. A symbol that already needs an initial-exec word
// draws its general-dynamic and descriptor accesses along, even in a shared library. Other
// accesses relax only in an executable, and not against an undefined weak symbol. The scan and
// relocate_section both ask here and need the same answer.
bool tls_can_relax(kov_file* input, kov_link_info* info, kov_reloc_code code, elf_link_entry* h, uint64_t index) {
  if (!tls_relaxable_code(code)) return false;
  uint32_t code_kind = got_kind_of_code(code);
  if (symbol_got_kind(input, h, index) == AARCH64_GOT_TLS_IE &&
      (code_kind == AARCH64_GOT_TLS_GD || code_kind == AARCH64_GOT_TLSDESC_GD))
    return true;
  // A shared library's TLS block has no offset from the thread pointer that is known at link time,
  // so without an initial-exec access its sequences keep calling the resolver.
  if (!elf_output_is_executable(info)) return false;
  return h == nullptr || h->base.state != LINK_SYM_UNDEFINED_WEAK;
}

// Names the relocation that fits the instruction tls_relax writes: initial-exec for a global
// symbol, local-exec for a local one. For example TLSGD_ADR_PAGE21 against a local symbol becomes
// TLSLE_MOVW_TPREL_G1, since its ADRP is replaced by a MOVZ. A changed pairing here needs the
// matching change in tls_relax. A code returned unchanged means no rewrite.
kov_reloc_code tls_transition_code(kov_reloc_code c, bool global) {
  using C = kov_reloc_code;
  switch (c) {
    case KOV_RELOC_AARCH64_TLSGD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSDESC_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21:
      return global ? KOV_RELOC_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21 : KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G1;
    case KOV_RELOC_AARCH64_TLSGD_ADR_PREL21:
      return global ? KOV_RELOC_AARCH64_TLSIE_LD_GOTTPREL_PREL19 : KOV_RELOC_AARCH64_TLSLE_ADD_TPREL_HI12;
    case KOV_RELOC_AARCH64_TLSDESC_LD_PREL19:
      return global ? KOV_RELOC_AARCH64_TLSIE_LD_GOTTPREL_PREL19 : KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G1;
    case KOV_RELOC_AARCH64_TLSGD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSDESC_LD64_LO12:
    case KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC:
    case KOV_RELOC_AARCH64_TLSDESC_LD32_LO12_NC:
    case KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC: {
      // A load of the other data model's width has no counterpart here and is returned as it came.
      if (c == (LP64 ? KOV_RELOC_AARCH64_TLSDESC_LD32_LO12_NC : KOV_RELOC_AARCH64_TLSDESC_LD64_LO12) ||
          c == (LP64 ? KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC : KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC))
        return c;
      C ie = LP64 ? KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC : KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC;
      return global ? ie : KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0_NC;
    }
    case KOV_RELOC_AARCH64_TLSGD_MOVW_G0_NC:
      if (!LP64) return c;
      [[fallthrough]];
    case KOV_RELOC_AARCH64_TLSDESC_OFF_G0_NC:
      return global ? KOV_RELOC_AARCH64_TLSIE_MOVW_GOTTPREL_G0_NC : KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G1_NC;
    case KOV_RELOC_AARCH64_TLSGD_MOVW_G1:
      if (!LP64) return c;
      [[fallthrough]];
    case KOV_RELOC_AARCH64_TLSDESC_OFF_G1:
      return global ? KOV_RELOC_AARCH64_TLSIE_MOVW_GOTTPREL_G1 : KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G2;
    case KOV_RELOC_AARCH64_TLSLD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSLD_ADR_PAGE21:
    // For a local symbol the sequence is replaced by reading the thread pointer directly, which
    // leaves no field to relocate.
    case KOV_RELOC_AARCH64_TLSLD_ADR_PREL21: return global ? c : KOV_RELOC_AARCH64_NONE;
    case KOV_RELOC_AARCH64_TLSDESC_ADR_PREL21: return global ? c : KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0_NC;
    // Against a global symbol the marked load stays and only its register is changed, so nothing
    // remains to relocate. Against a local one it becomes a MOVK that takes the low 16 bits of the
    // thread-pointer offset.
    case KOV_RELOC_AARCH64_TLSDESC_LDR: return global ? KOV_RELOC_AARCH64_NONE : KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0_NC;
    // These instructions have no work left once the descriptor is gone; tls_relax turns them into
    // NOPs.
    case KOV_RELOC_AARCH64_TLSDESC_ADD_LO12:
    case KOV_RELOC_AARCH64_TLSDESC_ADD:
    case KOV_RELOC_AARCH64_TLSDESC_CALL: return KOV_RELOC_AARCH64_NONE;
    default: return c;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The relocation scan

bool is_pointer_data(kov_reloc_code c) { return c == POINTER_CODE; }

// Adds one to the count kept for this section on the given list. PC-relative relocations are noted
// as such, because allocate_dynrelocs drops them again when the symbol turns out to bind inside
// the output.
bool count_dynamic_reloc(kov_file* input, kov_link_info* info, kov_section* section, elf_dynamic_reloc_count** head,
                         const kov_howto* howto) {
  return elf_link_count_dynamic_reloc(info, input, section, head, 3, true, howto != nullptr && howto->pc_relative);
}

bool make_got_section(kov_file* dyn, kov_link_info* info);

// The first input that needs a linker-made section becomes the dynamic object and owns those
// sections from then on. Calling this once per GOT relocation is fine, since make_got_section
// returns at once when the GOT exists.
bool ensure_got(kov_file* input, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table->dynamic_object == nullptr) table->dynamic_object = input;
  return make_got_section(table->dynamic_object, info);
}

// Returns false in both cases, so a scan function can report and stop in a single return
// statement. A missing howto prints as an empty relocation name.
bool pic_error(kov_file* input, const kov_howto* howto, const char* name, bool recompile) {
  kov_report_error(recompile ? "%pB: relocation %s against `%s' can not be used when making a shared object; "
                               "recompile with -fPIC"
                             : "%pB: relocation %s against `%s' can not be used when making a shared object",
                   input, howto != nullptr ? howto->name : "", name);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// A local symbol's relocation: dynamic relocations for pointers in position-independent output, GOT counts.
bool scan_local(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record& r,
                uint64_t index, const elf_symbol_record* sym) {
  kov_reloc_code code = code_of_type(input, reloc_type(r.r_info));
  // The relaxed code is what gets counted, since relocate_section will relax the same access. A
  // local-exec result, for instance, reserves no GOT word at all. Should the two places disagree,
  // the relocation would later find no entry for its symbol.
  if (tls_can_relax(input, info, code, nullptr, index)) code = tls_transition_code(code, false);
  const kov_howto* howto = howto_of_code(code);
  const bool allocated = (section->flags & KOV_SEC_ALLOC) != 0;
  if (is_pointer_data(code)) {
    // A fixed-address output can store a local symbol's address at link time, and the loader does
    // not touch unallocated sections, so neither needs a dynamic relocation.
    if (!allocated || !elf_output_is_pic(info)) return true;
    kov_section* defining = sym->st_shndx != 0 && sym->st_shndx < elf::SHN_LORESERVE
                                ? elf_section_for_index(input, sym->st_shndx)
                                : nullptr;
    // The count hangs on the section that defines the symbol, where size_local_entries looks for
    // it. Undefined symbols and those with a reserved section index have no such section, so the
    // section being scanned takes the count.
    if (defining == nullptr) defining = section;
    auto** head = reinterpret_cast<elf_dynamic_reloc_count**>(&elf_section_data(defining)->local_dynamic_relocs);
    return count_dynamic_reloc(input, info, section, head, howto);
  }
  if (is_small_absolute(code)) {
    if (elf_output_is_pic(info) && allocated) return pic_error(input, howto, "a local symbol", false);
    return true;
  }
  if (is_movw_absolute_nc(code)) {
    if (elf_output_is_pic(info)) return pic_error(input, howto, "a local symbol", true);
    return true;
  }
  if (scan_counts_got(code)) {
    aarch64_local_symbol* locals = make_local_records(input);
    if (locals == nullptr) return false;
    // The records hold one element per local symbol, so the index is checked before the write even
    // though check_relocs sends only smaller ones.
    if (index >= local_symbol_count(input)) {
      assertion(__LINE__);
      return true;
    }
    // One reference and one merged kind per symbol: however many instructions use the symbol,
    // size_local_entries reserves its words once.
    locals[index].got_refcount += 1;
    locals[index].got_kind = merge_got_kind(locals[index].got_kind, got_kind_of_code(code));
    return ensure_got(input, info);
  }
  return true;
}

// Relocation kinds that can refer to an indirect function. The test looks at the code and not at
// the symbol's type, so the sections may be made in a link without such functions; sections that
// stay empty are left out of the output later.
bool needs_ifunc_sections(kov_reloc_code c) {
  return is_pointer_data(c) || c == KOV_RELOC_AARCH64_ADR_HI21_PCREL || c == KOV_RELOC_AARCH64_ADD_LO12 ||
         c == KOV_RELOC_AARCH64_JUMP26 || c == KOV_RELOC_AARCH64_CALL26 ||
         got_kind_of_code(c) == AARCH64_GOT_NORMAL;
}

// Besides the true PC-relative kinds this holds the low-twelve-bit ones that complete an ADRP
// pair. For the scan they mean the same thing: code in a fixed executable takes the symbol's
// address without going through the GOT.
bool is_pc_relative_data_group(kov_reloc_code c) {
  return is_code(c, KOV_RELOC_AARCH64_64_PCREL, KOV_RELOC_AARCH64_16_PCREL) ||
         c == KOV_RELOC_AARCH64_LD_LO19_PCREL || c == KOV_RELOC_AARCH64_ADR_LO21_PCREL ||
         c == KOV_RELOC_AARCH64_ADR_HI21_PCREL || c == KOV_RELOC_AARCH64_ADR_HI21_NC_PCREL ||
         c == KOV_RELOC_AARCH64_ADD_LO12 || c == KOV_RELOC_AARCH64_LDST8_LO12 ||
         is_code(c, KOV_RELOC_AARCH64_LDST16_LO12, KOV_RELOC_AARCH64_LDST128_LO12);
}

bool scan_global(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record& r,
                 elf_link_entry* h) {
  elf_link_table* table = elf_link_table_of(info);
  kov_reloc_code code = code_of_type(input, reloc_type(r.r_info));
  // With an entry at hand the symbol index is not looked at, so 0 will do.
  if (tls_can_relax(input, info, code, h, 0)) code = tls_transition_code(code, true);
  const kov_howto* howto = howto_of_code(code);
  const bool allocated = (section->flags & KOV_SEC_ALLOC) != 0;
  const bool pic = elf_output_is_pic(info);

  // Naming the GOT symbol needs a GOT even when no relocation asks for an entry in it. By this
  // point the entry found by name must be the one make_got_section defined.
  if (std::strcmp(elf_entry_name(h), "_GLOBAL_OFFSET_TABLE_") == 0) {
    if (!ensure_got(input, info)) return false;
    if (h != table->got_symbol) assertion(__LINE__);
  }
  if (needs_ifunc_sections(code)) {
    if (table->dynamic_object == nullptr) table->dynamic_object = input;
    if (!elf_make_ifunc_sections(table->dynamic_object, info)) return false;
  }
  h->referenced_by_object = 1;

  auto count_on_symbol = [&] { return count_dynamic_reloc(input, info, section, &h->dynamic_relocs, howto); };
  if (is_pointer_data(code)) {
    if (!allocated) return true;
    if (!pic) h->non_got_reference = 1;
    h->pointer_equality = 1;
    // Until allocate_dynrelocs runs, the plt field is a reference count and not an offset. Pointer
    // data counts because the function's address in a fixed executable may have to be its PLT
    // entry.
    h->plt += 1;
    // Counted on suspicion: the symbol may still turn out to be defined by a shared library.
    // allocate_dynrelocs discards the list when the final state of the symbol needs no dynamic
    // relocation.
    if (pic || h->base.state == LINK_SYM_DEFINED_WEAK || !h->defined_by_object) return count_on_symbol();
    return true;
  }
  if (is_small_absolute(code)) {
    if (!pic || !allocated) return true;
    // A symbol defined as a plain absolute number does not move with the load address, so a narrow
    // field may hold it even in position-independent output. An undefined one is let through here
    // as well, and the rest are errors.
    bool absolute_definition = elf_entry_is_defined(h) && kov_is_absolute_section(h->base.u.defined.section) &&
                               !h->base.absolute_to_relative;
    if (absolute_definition || h->base.state == LINK_SYM_UNDEFINED) return true;
    return pic_error(input, howto, elf_entry_name(h), false);
  }
  if (is_movw_absolute_nc(code) && pic) return pic_error(input, howto, elf_entry_name(h), true);
  if (is_movw_absolute_nc(code) || is_pc_relative_data_group(code)) {
    // In position-independent output these kinds reserve nothing; relocation_step::run later
    // refuses those from read-only sections against symbols that may bind elsewhere.
    if (pic || !allocated) return true;
    h->plt += 1;
    // Records that code holds the address itself. settle_dynamic_symbol reads the mark to decide
    // whether data from a shared library must be copied into the executable.
    h->non_got_reference = 1;
    h->pointer_equality = 1;
    if (h->base.state == LINK_SYM_DEFINED_WEAK || !h->defined_by_object) return count_on_symbol();
    return true;
  }
  if (code == KOV_RELOC_AARCH64_JUMP26 || code == KOV_RELOC_AARCH64_CALL26) {
    h->needs_plt_entry = 1;
    // The count may hold a negative value that stands for none, so the first call sets it to 1
    // instead of adding to it.
    h->plt = h->plt <= 0 ? 1 : h->plt + 1;
    return true;
  }
  if (scan_counts_got(code)) {
    h->got += 1;
    aarch64_entry(h)->got_kind = merge_got_kind(aarch64_entry(h)->got_kind, got_kind_of_code(code));
    return ensure_got(input, info);
  }
  return true;
}

}  // namespace

// Scans one section before layout and counts what it will need: PLT references, GOT words and
// dynamic relocations. Nothing is written to the section. The counts become offsets in
// size_dynamic_sections. Relocatable output and links with another table need none of it. False
// stops the link after an error or an allocation failure.
bool AARCH64_NN(check_relocs)(kov_file* input, kov_link_info* info, kov_section* section,
                              const elf_reloc_record* relocs) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr || elf_output_is_relocatable(info)) return true;
  if (elf_aarch64_data(input) == nullptr) {
    assertion(__LINE__);
    return true;
  }
  const uint64_t locals = local_symbol_count(input), count = symbol_count(input);
  // With a zero entry size the table cannot be indexed, so the first relocation is reported as
  // naming a bad symbol.
  const bool bad_table = elf_data(input)->symtab_header.sh_entsize == 0;
  for (uint32_t k = 0; relocs != nullptr && k < section->reloc_count; ++k) {
    const elf_reloc_record& r = relocs[k];
    const uint64_t index = reloc_symbol(r.r_info);
    if (bad_table || index >= count) {
      kov_report_error("%pB: bad symbol index: %d", input, static_cast<int>(index));
      return false;
    }
    elf_link_entry* h = nullptr;
    if (index < locals) {
      const elf_symbol_record* sym = elf_cached_reloc_symbol(&table->root.local_symbol_cache, input, index);
      if (sym == nullptr) return false;
      if (elf::st_type(sym->st_info) == elf::STT_ZUL_IFUNC) {
        // A local indirect function gets an entry of its own and is then treated as a global one,
        // since it needs a PLT entry. resolve_symbol later looks it up without creating, so just
        // the functions met here are found.
        elf_link_entry* e = AARCH64_NN(local_ifunc_entry)(info, input, &r, true);
        if (e == nullptr) return false;
        e->type = elf::STT_ZUL_IFUNC;
        // These flags and the defined state are preconditions of allocate_local_ifunc_dynrelocs,
        // which aborts the link when one of them is missing.
        e->defined_by_object = 1;
        e->referenced_by_object = 1;
        e->forced_local = 1;
        e->base.state = LINK_SYM_DEFINED;
        h = e;
      } else {
        // Ordinary local symbols have no link entry, so their counts go to the per-file records or
        // to the defining section.
        if (!scan_local(input, info, section, r, index, sym)) return false;
        continue;
      }
    } else {
      elf_link_entry** entries = elf_data(input)->symbol_entries;
      if (entries == nullptr) continue;
      h = elf_follow_links(entries[index - locals]);
      if (h == nullptr) continue;
    }
    if (!scan_global(input, info, section, r, h)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The link table and the symbol hooks

kov_link_symbol_table* AARCH64_NN(link_table_create)(kov_file* output) {
  // Builds the table in stages and undoes the finished ones on failure. Before the generic setup
  // has succeeded, freeing the block is enough; after it, the generic teardown disposes of the
  // table. The block starts zeroed, so just the fields with another initial value are set.
  auto* table = static_cast<elf_aarch64_link_table*>(kov_heap_zalloc(sizeof(elf_aarch64_link_table)));
  if (table == nullptr) return nullptr;
  if (!elf_link_hash_table_setup(&table->root, output, link_entry_create, sizeof(elf_aarch64_link_entry),
                                 ELF_LAYOUT_AARCH64)) {
    std::free(table);
    return nullptr;
  }
  // During the rest of the construction the generic teardown is the right one, because
  // link_table_free expects a stub table that can be released. The full hook is installed at the
  // end, when all parts exist.
  table->root.base.free_table = elf_link_hash_table_destroy;
  set_plain_plt(table);
  // Eight instruction words, the length of both descriptor templates.
  table->tlsdesc_plt_entry_size = 32;
  table->output_file = output;
  // Minus one says that no GOT word is set aside for the lazy descriptor resolver.
  // finish_tlsdesc_entry and the DT_TLSDESC_GOT case test for it.
  table->root.tlsdesc_got = static_cast<uint64_t>(-1);
  table->erratum_843419_fix = AARCH64_843419_NONE;
  if (!kov_hash_table_setup(&table->stub_table, stub_entry_create, sizeof(aarch64_stub_entry))) {
    elf_link_hash_table_destroy(output);
    return nullptr;
  }
  table->local_ifunc_table = open_hash_try_create(1024, local_ifunc_hash, local_ifunc_equal, nullptr);
  table->local_ifunc_pool = object_pool_create();
  if (table->local_ifunc_table == nullptr || table->local_ifunc_pool == nullptr) {
    if (table->local_ifunc_table != nullptr) open_hash_delete(table->local_ifunc_table);
    if (table->local_ifunc_pool != nullptr) object_pool_free(table->local_ifunc_pool);
    table->local_ifunc_table = nullptr;
    table->local_ifunc_pool = nullptr;
    kov_hash_table_release(&table->stub_table);
    elf_link_hash_table_destroy(output);
    return nullptr;
  }
  table->root.base.free_table = link_table_free;
  return &table->root.base;
}

elf_link_entry* AARCH64_NN(local_ifunc_entry)(kov_link_info* info, kov_file* input, const elf_reloc_record* r,
                                              bool create) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr || input->first_section == nullptr) return nullptr;
  elf_aarch64_link_entry key{};
  key.root.symbol_index = static_cast<int32_t>(input->first_section->id);
  key.root.dynamic_string_index = static_cast<uint32_t>(reloc_symbol(r->r_info));
  void** slot = open_hash_find_slot_with_hash(table->local_ifunc_table, &key, local_ifunc_hash(&key),
                                              create ? OPEN_HASH_INSERT : OPEN_HASH_NO_INSERT);
  if (slot == nullptr) return nullptr;
  // An occupied slot means an earlier relocation named the same function, so its counts go on
  // growing in the same entry.
  if (*slot != nullptr) return static_cast<elf_link_entry*>(*slot);
  auto* e = static_cast<elf_aarch64_link_entry*>(object_pool_alloc(table->local_ifunc_pool, sizeof key));
  if (e == nullptr) return nullptr;
  std::memset(e, 0, sizeof *e);
  e->root.symbol_index = key.root.symbol_index;
  e->root.dynamic_string_index = key.root.dynamic_string_index;
  e->root.dynamic_index = -1;
  // The entry does not pass through link_entry_create, so its starting values are set here. Both
  // counts start at zero for the scan to add to, while the AArch64 offsets start at minus one,
  // meaning none.
  e->root.got = e->root.plt = 0;
  e->gotplt_slot_offset = -1;
  e->tlsdesc_got_offset = static_cast<uint64_t>(-1);
  e->root.base.root.key = "";
  *slot = e;
  return &e->root;
}

// Settles how the output reaches a symbol before sizing. A function keeps or loses its PLT entry.
// A data symbol used by address in a fixed executable gets a copy in the executable or keeps its
// dynamic relocations. A weak alias follows its strong definition. Returning true without a change
// is the normal result for symbols that need none of this.
bool AARCH64_NN(settle_dynamic_symbol)(kov_link_info* info, elf_link_entry* h) {
  if (aarch64_table(info) == nullptr) return true;
  elf_link_table* table = elf_link_table_of(info);
  if (h->type == elf::STT_FUNC || h->type == elf::STT_ZUL_IFUNC || h->needs_plt_entry) {
    // A PLT entry is pointless without references, and likewise when the call binds inside the
    // output or the symbol is a hidden undefined weak one. An indirect function keeps its entry
    // even when local, because the address to call is not known until its resolver has run.
    bool drop = h->plt <= 0;
    if (!drop && h->type != elf::STT_ZUL_IFUNC)
      drop = elf_symbol_binds_locally(h, info, true) ||
             (elf_entry_visibility(h) != elf::STV_DEFAULT && h->base.state == LINK_SYM_UNDEFINED_WEAK);
    if (drop) {
      h->plt = table->plt_no_offset;
      h->needs_plt_entry = 0;
    }
    return true;
  }
  h->plt = table->plt_no_offset;
  if (h->weak_alias) {
    elf_link_entry* def = elf_strong_alias_of(h);
    if (def == nullptr || !elf_entry_is_defined(def)) {
      assertion(__LINE__);
      return true;
    }
    // Both names must end up at one address. If a copy relocation moves the strong symbol, an
    // alias left at the old place would refer to different storage.
    h->base.u.defined.section = def->base.u.defined.section;
    h->base.u.defined.value = def->base.u.defined.value;
    h->non_got_reference = def->non_got_reference;
    return true;
  }
  if (elf_output_is_pic(info) || !h->non_got_reference) return true;
  bool needs_copy = false;
  // A copy is needed only if the relocations would otherwise touch code or constants: a
  // PC-relative one, which the loader is not asked to apply, or one in a read-only output section.
  // The loop stops at the first such list element.
  for (elf_dynamic_reloc_count* p = h->dynamic_relocs; p != nullptr && !needs_copy; p = p->next) {
    kov_section* out = p->section->output_section;
    needs_copy = p->pc_relative_count != 0 || (out != nullptr && (out->flags & KOV_SEC_READONLY) != 0);
  }
  if (!needs_copy) {
    // Relocations in writable sections can be left to the loader. Clearing the mark is what makes
    // allocate_dynrelocs keep them, since it drops the list of an executable's symbol that still
    // has a non-GOT reference.
    h->non_got_reference = 0;
    return true;
  }
  kov_section* defining = elf_entry_section(h);
  // Data that was read-only in the library goes to the area kept for relocated read-only data, if
  // the link has one, and other data goes to the dynamic bss. Each area has a matching relocation
  // section, and finish_copy_reloc picks that section by the same rule.
  bool readonly = defining != nullptr && (defining->flags & KOV_SEC_READONLY) != 0 && table->dynrelro_section != nullptr;
  kov_section* area = readonly ? table->dynrelro_section : table->dynbss_section;
  kov_section* relocs = readonly ? table->dynrelro_reloc_section : table->dynbss_reloc_section;
  if (area == nullptr) return true;
  // A symbol without a size, or from an unallocated section, has no bytes for the loader to copy.
  // It still gets a place in the area, but no relocation is reserved.
  if (defining != nullptr && (defining->flags & KOV_SEC_ALLOC) != 0 && h->size != 0 && relocs != nullptr) {
    relocs->size += RELA_SIZE;
    h->needs_copy_reloc = 1;
  }
  return elf_link_place_copy_reloc_symbol(info, h, area);
}

// When one name becomes another name for a second entry, the GOT kind must move along with the
// counts. It is taken over only if the direct entry has no GOT references of its own, and the test
// comes before the fold because it needs the counts as they were.
void AARCH64_NN(copy_indirect_link)(kov_link_info* info, elf_link_entry* direct, elf_link_entry* indirect) {
  // Entries of another table are plain ELF entries, without the AArch64 fields.
  if (aarch64_table(info) != nullptr && indirect->base.state == LINK_SYM_INDIRECT && direct->got <= 0) {
    aarch64_entry(direct)->got_kind = aarch64_entry(indirect)->got_kind;
    aarch64_entry(indirect)->got_kind = AARCH64_GOT_UNKNOWN;
  }
  elf_link_fold_indirect_symbol(info, direct, indirect);
}

// Merges the bits of st_other above the two visibility bits. An st_other of 0x82 gives bits 0x80,
// which sets the variant calling-standard mark. The mark stays once an input has set it, and
// reserve_plt_entry turns it into a dynamic tag. Unknown bits are reported and not stored.
void AARCH64_NN(merge_symbol_other_bits)(elf_link_entry* h, unsigned st_other, bool, bool) {
  constexpr unsigned VARIANT_PCS = 0x80;
  unsigned bits = st_other & ~3u;
  if (bits == (h->other & ~3u)) return;
  if ((bits & ~VARIANT_PCS) != 0)
    kov_report_error("unknown attribute for symbol `%s': 0x%02x", elf_entry_name(h), bits);
  if ((st_other & VARIANT_PCS) != 0) h->other |= VARIANT_PCS;
}

// A symbol that is merely called through the PLT is defined elsewhere, so lookups need not find it
// in this output. Once its address is compared, the PLT entry stands for the function and the
// symbol must be found here.
bool AARCH64_NN(symbol_needs_hash)(elf_link_entry* h) {
  if (h->plt != -1 && !h->defined_by_object && !h->pointer_equality) return false;
  return elf_symbol_wants_hash_entry(h);
}

// ---------------------------------------------------------------------------------------------------------------
// PLT templates (A64 words) and the fields the link fills in

namespace {

constexpr uint32_t NOP = 0xd503201f;
constexpr uint32_t BTI_C = 0xd503245f;
constexpr uint32_t AUTIA1716 = 0xd503219f;
constexpr uint32_t STP_X16_X30 = 0xa9bf7bf0;
constexpr uint32_t ADRP_X16 = 0x90000010;
constexpr uint32_t LDR_X17_PLT0 = LP64 ? 0xf9400a11 : 0xb9400a11;  // ldr x17/w17, [x16, #16/#8]
constexpr uint32_t ADD_X16_PLT0 = LP64 ? 0x91004210 : 0x11002210;  // add x16/w16, x16, #16/#8
constexpr uint32_t LDR_X17 = LP64 ? 0xf9400211 : 0xb9400211;
constexpr uint32_t ADD_X16 = LP64 ? 0x91000210 : 0x11000210;
constexpr uint32_t BR_X17 = 0xd61f0220;

// Eight words, matching plt0_size. The variant for branch protection puts a landing pad first and
// drops one trailing NOP, so the size stays 32 bytes while the ADRP moves from word 1 to word 2.
// finish_plt_header makes up for that with its shift of 4.
constexpr uint32_t plt0_plain[8] = {STP_X16_X30, ADRP_X16, LDR_X17_PLT0, ADD_X16_PLT0, BR_X17, NOP, NOP, NOP};
constexpr uint32_t plt0_bti[8] = {BTI_C, STP_X16_X30, ADRP_X16, LDR_X17_PLT0, ADD_X16_PLT0, BR_X17, NOP, NOP};
// Entry templates. Their byte length must equal the plt_slot_size chosen with them: 16 here and 24
// for the six-word ones below. The ADRP, LDR and ADD that fill_plt_fields patches stand next to
// each other in each of them, after the landing pad where there is one.
constexpr uint32_t plt_plain[4] = {ADRP_X16, LDR_X17, ADD_X16, BR_X17};
constexpr uint32_t plt_bti[6] = {BTI_C, ADRP_X16, LDR_X17, ADD_X16, BR_X17, NOP};
constexpr uint32_t plt_pac[6] = {ADRP_X16, LDR_X17, ADD_X16, AUTIA1716, BR_X17, NOP};
constexpr uint32_t plt_bti_pac[6] = {BTI_C, ADRP_X16, LDR_X17, ADD_X16, AUTIA1716, BR_X17};
// The lazy descriptor entry. finish_tlsdesc_entry fills words 1 to 4: two page addresses, then the
// low parts for the load and the add. The second form begins with a landing pad, so those words
// move on by one.
constexpr uint32_t tlsdesc_plain[8] = {0xa9bf0fe2, 0x90000002, 0x90000003, LP64 ? 0xf9400042u : 0xb9400042u,
                                       LP64 ? 0x91000063u : 0x11000063u, 0xd61f0040, NOP, NOP};
constexpr uint32_t tlsdesc_bti[8] = {BTI_C, 0xa9bf0fe2, 0x90000002, 0x90000003, LP64 ? 0xf9400042u : 0xb9400042u,
                                     LP64 ? 0x91000063u : 0x11000063u, 0xd61f0040, NOP};

// The load's immediate is scaled by the access size, so the eight-byte and the four-byte load need
// different relocations for the same low twelve bits.
constexpr kov_reloc_code PLT_LOAD_CODE = LP64 ? KOV_RELOC_AARCH64_LDST64_LO12 : KOV_RELOC_AARCH64_LDST32_LO12;

void copy_words(uint8_t* to, const uint32_t* words, uint64_t bytes) {
  // The count is in bytes, and a trailing part of a word is left out: 12 copies three words. The
  // template must be at least that long.
  for (uint64_t i = 0; i + 4 <= bytes; i += 4) aarch64_write_insn(to + i, words[i / 4]);
}

// Writes one PLT field through the relocation encoder.
void plt_field(kov_file* output, uint8_t* at, kov_reloc_code code, uint64_t value) {
  // The value goes in as it is, so the caller must already have taken the page difference or the
  // low twelve bits. relocate_stub_field is different: it starts from a target address and does
  // that arithmetic itself.
  const kov_howto* h = howto_of_code(code);
  if (h == nullptr || aarch64_place_reloc_value(output, at, code, h, static_cast<int64_t>(value)) != RELOC_STATUS_OK)
    assertion(__LINE__);
}

// ADRP, LDR and ADD of a PLT entry at `at` (address `address`) aimed at the GOT slot G.
void fill_plt_fields(kov_file* output, uint8_t* at, uint64_t address, uint64_t g) {
  // With the ADRP at 0x400230 and the slot at 0x411018, the page field gets 0x411000 - 0x400000 =
  // 0x11000 and the other two get 0x018. The address passed in must be that of the ADRP itself,
  // which is not always the start of the entry.
  plt_field(output, at, KOV_RELOC_AARCH64_ADR_HI21_PCREL, page_of(g) - page_of(address));
  plt_field(output, at + 4, PLT_LOAD_CODE, g & 0xfff);
  plt_field(output, at + 8, KOV_RELOC_AARCH64_ADD_LO12, g & 0xfff);
}

aarch64_plt_kind output_plt_kind(const kov_file* output) {
  const elf_aarch64_file_data* d = elf_aarch64_data(output);
  return d != nullptr ? d->plt_kind : AARCH64_PLT_PLAIN;
}

bool has_bti(aarch64_plt_kind k) { return k == AARCH64_PLT_BTI || k == AARCH64_PLT_BTI_PAC; }

kov_section* make_section(kov_file* file, const char* name, kov_section_flags flags, unsigned alignment) {
  kov_section* s = kov_add_section_anyhow_flags(file, name, flags);
  // The alignment is an exponent: 3 asks for eight bytes.
  if (s != nullptr) s->alignment_power = alignment;
  return s;
}

// The GOT: ".got" with one reserved word for the address of .dynamic, ".got.plt" with the three reserved words
// the lazy resolver uses.
bool make_got_section(kov_file* dyn, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  // Makes repeated calls harmless. The scan and create_dynamic_sections both end up here, and
  // whichever comes first creates the sections.
  if (table->got_section != nullptr) return true;
  const elf_backend_hooks* bed = elf_hooks(dyn);
  const kov_section_flags flags = bed->dynamic_section_flags;
  const unsigned align = bed->size_ops->log2_file_align;
  const bool rela = (bed->option_bits & elf_option::RELA_FOR_PLT_AND_COPIES) != 0;
  table->got_reloc_section = make_section(dyn, rela ? ".rela.got" : ".rel.got", flags | KOV_SEC_READONLY, align);
  if (table->got_reloc_section == nullptr) return false;
  table->got_section = make_section(dyn, ".got", flags, align);
  if (table->got_section == nullptr) return false;
  // The word reserved here is filled with the address of .dynamic in finish_dynamic_sections, so
  // the first real entry lies one word in.
  table->got_section->size += GOT_ENTRY_SIZE;
  if ((bed->option_bits & elf_option::DEFINES_GOT_SYMBOL) != 0) {
    table->got_symbol = elf_link_define_section_symbol(dyn, info, table->got_section, "_GLOBAL_OFFSET_TABLE_");
    if (table->got_symbol == nullptr) return false;
  }
  kov_section* reserved = table->got_section;
  if ((bed->option_bits & elf_option::USES_GOT_PLT) != 0) {
    table->got_plt_section = make_section(dyn, ".got.plt", flags, align);
    if (table->got_plt_section == nullptr) return false;
    reserved = table->got_plt_section;
  }
  // The header words belong at the start of the table that holds the PLT's slots: .got.plt when
  // the back end uses one, otherwise .got. Slot numbering in finish_plt_entry skips three words on
  // that account.
  reserved->size += bed->got_reserved_size;
  return true;
}

}  // namespace

namespace {

void set_plain_plt(elf_aarch64_link_table* table) {
  // Each size goes with the template next to it: 32 bytes are eight words and 16 bytes are four.
  // Later code computes PLT offsets and indexes from the sizes, so a template must not be changed
  // without its size.
  table->plt0_size = 32;
  table->plt0_template = plt0_plain;
  table->plt_slot_size = 16;
  table->plt_entry_template = plt_plain;
}

}  // namespace

// BTI entries (bti c first) are needed only where the entries are branch targets of an executable that is not
// position-independent; PAC entries authenticate the target before the branch.
void AARCH64_NN(choose_plt_templates)(kov_link_info* info, aarch64_plt_kind kind) {
  // Must run before PLT space is reserved, since reserve_plt_entry advances by plt_slot_size and
  // finish_plt_entry divides by it again. A different size in between would pair entries with the
  // wrong GOT slots.
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return;
  const bool fixed_executable = info->output_kind == KOV_LINK_OUTPUT_PDE;
  switch (kind) {
    // Leaves the layout that link_table_create installed.
    case AARCH64_PLT_PLAIN: break;
    case AARCH64_PLT_BTI:
      table->plt0_template = plt0_bti;
      // In position-independent output just the header changes, so the entries keep their 16 bytes
      // and have no landing pad. finish_plt_entry makes the same distinction through the output's
      // ELF type.
      if (fixed_executable) {
        table->plt_slot_size = 24;
        table->plt_entry_template = plt_bti;
      }
      break;
    case AARCH64_PLT_PAC:
      table->plt_slot_size = 24;
      table->plt_entry_template = plt_pac;
      break;
    case AARCH64_PLT_BTI_PAC:
      table->plt0_template = plt0_bti;
      table->plt_slot_size = 24;
      // Both choices are 24 bytes, so the size does not depend on the output kind, but the ADRP is
      // at word 1 in the first and at word 0 in the second.
      table->plt_entry_template = fixed_executable ? plt_bti_pac : plt_pac;
      break;
  }
}

bool AARCH64_NN(make_got_section)(kov_file* dyn, kov_link_info* info) { return make_got_section(dyn, info); }

bool AARCH64_NN(create_dynamic_sections)(kov_file* dyn, kov_link_info* info) {
  // The GOT comes first, so that the generic code finds the target's own GOT layout when it adds
  // the PLT and the copy areas.
  return make_got_section(dyn, info) && elf_link_make_plt_dynbss_sections(dyn, info);
}

bool AARCH64_NN(presize_dynamic_sections)(kov_file*, kov_link_info* info) {
  if (aarch64_table(info) == nullptr) return true;
  return elf_link_define_tls_module_base(info);
}

// ---------------------------------------------------------------------------------------------------------------
// Sizing the dynamic sections

namespace {

bool undefined_weak(const elf_link_entry* h) { return h->base.state == LINK_SYM_UNDEFINED_WEAK; }
// An undefined weak symbol that resolves to zero in the output: hidden, or kept out of the dynamic table.
bool weak_resolves_to_zero(kov_link_info* info, const elf_link_entry* h) {
  return undefined_weak(h) && (elf_entry_visibility(h) != elf::STV_DEFAULT || info->dynamic_undefined_weak == 0);
}

// Gives an undefined weak symbol a place in the dynamic symbol table, so that the loader can still
// supply a definition. False is returned only when that fails; symbols needing nothing give true.
bool make_dynamic_if_weak(kov_link_info* info, elf_link_entry* h) {
  if (h->dynamic_index == -1 && !h->forced_local && undefined_weak(h)) return elf_link_make_symbol_dynamic(info, h);
  return true;
}

// During sizing the relocation count of the PLT's relocation section equals the jump slots
// reserved so far. Descriptor relocations enlarge that section without raising the count, which
// keeps this usable as a slot count.
uint64_t jump_slot_count(const elf_link_table* t) {
  return t->plt_reloc_section != nullptr ? t->plt_reloc_section->reloc_count : 0;
}

void reserve_plt_entry(elf_aarch64_link_table* table, kov_link_info* info, elf_link_entry* h) {
  elf_link_table* t = &table->root;
  kov_section* plt = t->plt_section;
  // The header is added along with the first entry, so an output without PLT calls has no PLT at
  // all. With plain templates the first entry gets offset 32 and the second 48.
  if (plt->size == 0) plt->size += table->plt0_size;
  // From here on the field is a byte offset into the PLT, where it was a reference count before.
  h->plt = static_cast<int64_t>(plt->size);
  // Function pointers to a symbol from a library must compare equal: the executable's PLT entry is its address.
  if (!elf_output_is_pic(info) && !h->defined_by_object) {
    h->base.u.defined.section = plt;
    h->base.u.defined.value = plt->size;
  }
  plt->size += table->plt_slot_size;
  // Three things grow together: the entry, its GOT slot and its relocation. finish_plt_entry finds
  // the slot and the relocation from the entry's index alone, so one may not be added without the
  // others.
  if (t->got_plt_section != nullptr) t->got_plt_section->size += GOT_ENTRY_SIZE;
  if (t->plt_reloc_section != nullptr) {
    t->plt_reloc_section->size += RELA_SIZE;
    t->plt_reloc_section->reloc_count += 1;
  }
  if ((h->other & 0x80) != 0) table->variant_pcs = 1;
}

// Reserves the TLS words of one symbol; answers the relocation space the words need.
void reserve_tls_words(elf_link_table* t, uint32_t kind, int64_t* got_offset, uint64_t* tlsdesc_offset) {
  // Descriptors follow the jump slots in .got.plt, but more jump slots may still be added, so the
  // offset leaves them out. With 24 header bytes and two slots the size is 40 and the stored
  // offset is 40 - 16 = 24. If five slots exist in the end, fill_tls_got adds 40 and finds the
  // pair at 64.
  if ((kind & AARCH64_GOT_TLSDESC_GD) != 0) {
    *tlsdesc_offset = t->got_plt_section->size - GOT_ENTRY_SIZE * jump_slot_count(t);
    t->got_plt_section->size += 2 * GOT_ENTRY_SIZE;
    *got_offset = -2;
  }
  // Kinds can be combined, so these tests follow each other instead of excluding each other. A
  // symbol with descriptor words alone keeps -2 as its GOT offset, which says it has no word in
  // .got; a general-dynamic pair replaces that value.
  if ((kind & AARCH64_GOT_TLS_GD) != 0) {
    *got_offset = static_cast<int64_t>(t->got_section->size);
    t->got_section->size += 2 * GOT_ENTRY_SIZE;
  }
  if ((kind & (AARCH64_GOT_TLS_IE | AARCH64_GOT_NORMAL)) != 0) {
    *got_offset = static_cast<int64_t>(t->got_section->size);
    t->got_section->size += GOT_ENTRY_SIZE;
  }
}

// Must be called for the same kind as reserve_tls_words. The descriptor's relocation goes with the
// PLT's, and a general-dynamic pair may need two, one for the module and one for the offset.
// Reserving both leaves a spare when fill_tls_got can write the offset itself.
void reserve_tls_relocs(elf_link_table* t, uint32_t kind) {
  if ((kind & AARCH64_GOT_TLSDESC_GD) != 0) {
    t->plt_reloc_section->size += RELA_SIZE;
    // A request and not yet an offset: minus one is simply nonzero, and size_dynamic_sections
    // replaces it with the real position of the lazy descriptor entry or with zero.
    t->tlsdesc_plt = static_cast<uint64_t>(-1);
  }
  if ((kind & AARCH64_GOT_TLS_GD) != 0) t->got_reloc_section->size += 2 * RELA_SIZE;
  if ((kind & (AARCH64_GOT_TLS_IE | AARCH64_GOT_NORMAL)) != 0) t->got_reloc_section->size += RELA_SIZE;
}

// Turns the scan's counts for one global symbol into PLT and GOT offsets, and adds the relocation
// space they need. The steps are PLT, then GOT, then the relocations counted per section. Indirect
// entries are skipped because the walk meets their target itself. False stops the walk, with the
// failure noted in the shared record.
bool allocate_dynrelocs(kov_link_symbol_entry* generic, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  kov_link_info* info = walk->info;
  elf_aarch64_link_table* table = aarch64_table(info);
  elf_link_table* t = &table->root;
  if (generic->state == LINK_SYM_INDIRECT) return true;
  elf_link_entry* h = elf_follow_links(elf_entry(generic));
  if (h == nullptr) return true;
  // Indirect functions defined here are laid out by the separate walk with
  // allocate_ifunc_dynrelocs, after the ordinary entries.
  if (h->type == elf::STT_ZUL_IFUNC && h->defined_by_object) return true;
  auto fail = [walk] {
    walk->failed = true;
    return false;
  };

  const bool pic = elf_output_is_pic(info);
  if (t->dynamic_sections_made && h->plt > 0 && t->plt_section != nullptr) {
    if (!make_dynamic_if_weak(info, h)) return fail();
    // A position-independent output keeps the entry; an executable needs it only if the loader
    // knows the symbol. Otherwise the offset becomes minus one, and branch26 goes to the function
    // directly.
    if (pic || (!h->forced_local && h->dynamic_index != -1)) reserve_plt_entry(table, info, h);
    else {
      h->plt = -1;
      h->needs_plt_entry = 0;
    }
  } else {
    h->plt = -1;
    h->needs_plt_entry = 0;
  }

  elf_aarch64_link_entry* eh = aarch64_entry(h);
  eh->tlsdesc_got_offset = static_cast<uint64_t>(-1);
  // No references, so no entry. The change from 0 to -1 matters because 0 would be a valid offset
  // once the field holds offsets.
  if (h->got <= 0) {
    h->got = -1;
  } else if (t->got_section != nullptr) {
    h->got = -1;
    if (t->dynamic_sections_made && !make_dynamic_if_weak(info, h)) return fail();
    const uint32_t kind = eh->got_kind;
    // An exact comparison: just a symbol whose sole kind is the normal one takes this path. TLS
    // kinds are bit sets and go to the helpers below.
    if (kind == AARCH64_GOT_NORMAL) {
      h->got = static_cast<int64_t>(t->got_section->size);
      t->got_section->size += GOT_ENTRY_SIZE;
      const bool hidden_weak = undefined_weak(h) && elf_entry_visibility(h) != elf::STV_DEFAULT;
      const bool dynamic = pic || (t->dynamic_sections_made && !h->forced_local && h->dynamic_index != -1);
      // A weak reference that resolves to zero needs no help from the loader, so its word costs no
      // relocation. Apart from that the word gets one if the output can move or the symbol is
      // dynamic.
      if (!hidden_weak && dynamic && !(undefined_weak(h) && info->dynamic_undefined_weak == 0))
        t->got_reloc_section->size += RELA_SIZE;
    } else if (kind != AARCH64_GOT_UNKNOWN) {
      reserve_tls_words(t, kind, &h->got, &eh->tlsdesc_got_offset);
      const bool hidden_weak = undefined_weak(h) && elf_entry_visibility(h) != elf::STV_DEFAULT;
      if (!hidden_weak && (elf_output_is_shared(info) || (h->dynamic_index != -1 && h->dynamic_index != 0) ||
                           (t->dynamic_sections_made && !h->forced_local && h->dynamic_index != -1)))
        reserve_tls_relocs(t, kind);
    }
  }

  if (h->dynamic_relocs == nullptr) return true;
  if (pic) {
    // A reference that stays inside the output keeps its distance wherever the output is loaded,
    // so its PC-relative relocations can be resolved now.
    if (elf_symbol_binds_locally(h, info, true)) elf_dynamic_relocs_drop_pc_relative(&h->dynamic_relocs);
    if (undefined_weak(h)) {
      // Nothing will supply the symbol and its value is zero, so there is nothing to relocate at
      // load time.
      if (weak_resolves_to_zero(info, h)) h->dynamic_relocs = nullptr;
      else if (h->dynamic_index == -1 && !h->forced_local && !elf_link_make_symbol_dynamic(info, h)) return fail();
    }
  } else {
    // In an executable the relocations stay only for a symbol that was not given a copy or a
    // canonical PLT address, and that comes from a shared library or is still undefined. For other
    // symbols the final address is known at link time.
    bool keep = !h->non_got_reference &&
                ((h->defined_by_shared && !h->defined_by_object) ||
                 (t->dynamic_sections_made && elf_entry_is_undefined(h)));
    if (keep && h->dynamic_index == -1 && !h->forced_local && undefined_weak(h) &&
        !elf_link_make_symbol_dynamic(info, h))
      return fail();
    if (!keep || h->dynamic_index == -1) h->dynamic_relocs = nullptr;
  }
  for (elf_dynamic_reloc_count* p = h->dynamic_relocs; p != nullptr; p = p->next) {
    kov_section* s = elf_section_data(p->section)->dynamic_reloc_section;
    if (s == nullptr) {
      assertion(__LINE__);
      continue;
    }
    // The space goes to the relocation section belonging to the section with the fields, so
    // pointer_data can later append to it while that section is relocated.
    s->size += p->count * RELA_SIZE;
  }
  return true;
}

bool allocate_ifunc_dynrelocs(kov_link_symbol_entry* generic, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  if (generic->state == LINK_SYM_INDIRECT) return true;
  elf_link_entry* h = elf_follow_links(elf_entry(generic));
  if (h == nullptr || h->type != elf::STT_ZUL_IFUNC || !h->defined_by_object) return true;
  // The entry sizes are passed on, so indirect functions are laid out with the same PLT templates
  // as ordinary ones.
  elf_aarch64_link_table* table = aarch64_table(walk->info);
  if (!_kov_elf_allocate_ifunc_dyn_relocs(walk->info, h, &h->dynamic_relocs, table->plt_slot_size, table->plt0_size,
                                          GOT_ENTRY_SIZE, false)) {
    walk->failed = true;
    return false;
  }
  return true;
}

// Table callback for the local indirect functions. It checks the flags that check_relocs sets and
// aborts if an entry lacks one, because such an entry did not come from the scan. A zero result
// ends the traversal.
int allocate_local_ifunc_dynrelocs(void** slot, void* data) {
  auto* h = static_cast<elf_link_entry*>(*slot);
  if (h->type != elf::STT_ZUL_IFUNC || !h->defined_by_object || !h->referenced_by_object || !h->forced_local ||
      h->base.state != LINK_SYM_DEFINED)
    kov_internal_abort(SOURCE, __LINE__, LP64 ? "elf64_aarch64_allocate_local_ifunc_dynrelocs"
                                              : "elf32_aarch64_allocate_local_ifunc_dynrelocs");
  return allocate_ifunc_dynrelocs(&h->base, data) ? 1 : 0;
}

// Local symbols' dynamic relocations and GOT entries, per input.
void size_local_entries(elf_link_table* t, kov_link_info* info, kov_file* input) {
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    for (auto* p = static_cast<elf_dynamic_reloc_count*>(elf_section_data(s)->local_dynamic_relocs); p != nullptr;
         p = p->next) {
      kov_section* target = p->section;
      // The list is kept with the section that defines the symbol, while p->section is the one
      // holding the pointers. If the latter was dropped from the link, its relocations are not
      // needed.
      if (kov_is_discarded_section(target) || p->count == 0) continue;
      kov_section* relocs = elf_section_data(target)->dynamic_reloc_section;
      if (relocs == nullptr) continue;
      relocs->size += p->count * RELA_SIZE;
      kov_section* out = target->output_section;
      // Relocations in a read-only output section mean that the loader has to make it writable for
      // a while, which the dynamic flags must announce.
      if (out != nullptr && (out->flags & KOV_SEC_READONLY) != 0) info->flags |= elf::DF_TEXTREL;
    }
  }
  aarch64_local_symbol* locals = local_records(input);
  if (locals == nullptr || t->got_section == nullptr) return;
  const bool pic = elf_output_is_pic(info);
  for (uint64_t i = 0; i < local_symbol_count(input); ++i) {
    aarch64_local_symbol& l = locals[i];
    l.got_offset = l.tlsdesc_got_offset = static_cast<uint64_t>(-1);
    // A symbol without counted references keeps -1 in both offsets, so got_entry_reserved refuses
    // relocations that the scan did not see.
    if (l.got_refcount <= 0) {
      l.got_refcount = -1;
      continue;
    }
    int64_t got = -1;
    reserve_tls_words(t, l.got_kind, &got, &l.tlsdesc_got_offset);
    l.got_offset = static_cast<uint64_t>(got);
    // In a fixed executable a local symbol's GOT words are complete at link time.
    // Position-independent output needs the loader to finish them.
    if (pic) reserve_tls_relocs(t, l.got_kind);
  }
}

bool is_aarch64_input(const kov_file* f) {
  return elf_aarch64_data(f) != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0;
}

// Linker-made sections that stay empty are left out of the output; the others get zeroed contents to fill.
bool allocate_dynamic_contents(elf_link_table* t, kov_file* dyn, bool* relocations) {
  for (kov_section* s = dyn->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_LINKER_CREATED) == 0) continue;
    // Names the sections whose contents are made here. Other linker-made sections, such as .interp
    // with the contents it was given, are passed over unless their name begins with .rela.
    const bool kept = s == t->plt_section || s == t->got_section || s == t->got_plt_section ||
                      s == t->ifunc_plt_section || s == t->ifunc_got_plt_section || s == t->dynbss_section ||
                      s == t->dynrelro_section;
    const bool rela = std::strncmp(s->name, ".rela", 5) == 0;
    if (!kept && !rela) continue;
    if (rela) {
      if (s->size != 0 && s != t->plt_reloc_section) *relocations = true;
      // append_rela uses the count as the next free slot, so it must restart at zero after sizing.
      // The PLT's relocations are the exception: their first slots are written by index in
      // finish_plt_entry, and descriptor relocations are appended after them, starting at the kept
      // count.
      if (s != t->plt_reloc_section) s->reloc_count = 0;
    }
    if (!elf_link_fill_or_exclude(dyn, s)) return false;
  }
  return true;
}

}  // namespace

// Fixes the size of the dynamic sections in one pass and allocates them. Local symbols come first,
// then global ones, then global and local indirect functions. The tags are added last because
// which of them are needed depends on the sizes. finish_dynamic_sections fills in the addresses
// later.
bool AARCH64_NN(size_dynamic_sections)(kov_file* output, kov_link_info* info) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return true;
  elf_link_table* t = &table->root;
  kov_file* dyn = t->dynamic_object;
  if (dyn == nullptr) {
    assertion(__LINE__);
    return true;
  }
  if (t->dynamic_sections_made && elf_output_is_executable(info) && !info->nointerp) {
    static constexpr char interpreter[] = "/lib/ld.so.1";
    kov_section* interp = kov_find_linker_made_section(dyn, ".interp");
    if (interp == nullptr) kov_internal_abort(SOURCE, __LINE__, LP64 ? "elf64_aarch64_size_dynamic_sections"
                                                                    : "elf32_aarch64_size_dynamic_sections");
    // The size counts the terminating zero, which the loader's path needs.
    interp->size = sizeof interpreter;
    interp->contents = static_cast<uint8_t*>(kov_pool_alloc(dyn, interp->size));
    if (interp->contents == nullptr) return false;
    std::memcpy(interp->contents, interpreter, sizeof interpreter);
  }
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    if (is_aarch64_input(f)) size_local_entries(t, info, f);

  elf_link_walk walk{info, false};
  kov_link_walk_symbols(&t->base, allocate_dynrelocs, &walk);
  if (!walk.failed) kov_link_walk_symbols(&t->base, allocate_ifunc_dynrelocs, &walk);
  if (!walk.failed) open_hash_traverse(table->local_ifunc_table, allocate_local_ifunc_dynrelocs, &walk);
  if (walk.failed) return false;

  // Valid only now that the walks are done and no further jump slot can appear. Descriptor offsets
  // were stored relative to the end of the jump slots, so this value completes them.
  if (t->plt_reloc_section != nullptr) table->gotplt_jump_table_size = GOT_ENTRY_SIZE * jump_slot_count(t);
  // Nonzero means that some symbol asked for a descriptor. With immediate binding the loader
  // resolves descriptors at startup and the lazy entry is dropped. Otherwise it is placed after
  // the last PLT entry and gets a word in .got for the resolver's address.
  if (t->tlsdesc_plt != 0 && t->plt_section != nullptr) {
    if (t->plt_section->size == 0) t->plt_section->size += table->plt0_size;
    if ((info->flags & elf::DF_BIND_NOW) != 0) {
      t->tlsdesc_plt = 0;
    } else {
      t->tlsdesc_plt = t->plt_section->size;
      t->plt_section->size += table->tlsdesc_plt_entry_size;
      t->tlsdesc_got = t->got_section->size;
      t->got_section->size += GOT_ENTRY_SIZE;
    }
  }
  // The maps of code and data are needed by the erratum scans in size_stubs, which find no code in
  // a section without a map.
  if (table->erratum_835769_fix || table->erratum_843419_fix != AARCH64_843419_NONE)
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
      if (is_aarch64_input(f)) AARCH64_NN(init_section_maps)(f);

  bool relocations = false;
  if (!allocate_dynamic_contents(t, dyn, &relocations)) return false;
  if (!t->dynamic_sections_made) return true;
  if (!elf_link_add_standard_dynamic_tags(output, info, relocations)) return false;
  if (t->plt_section != nullptr && t->plt_section->size != 0) {
    // Added with the value zero, since the presence of these tags is the message.
    auto add = [info](uint64_t tag) { return elf_link_append_dynamic_entry(info, tag, 0); };
    if (table->variant_pcs && !add(DT_AARCH64_VARIANT_PCS)) return false;
    aarch64_plt_kind kind = output_plt_kind(output);
    if (has_bti(kind) && !add(elf::DT_AARCH64_BTI_PLT)) return false;
    if ((kind == AARCH64_PLT_PAC || kind == AARCH64_PLT_BTI_PAC) && !add(elf::DT_AARCH64_PAC_PLT)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing: PLT entries, GOT entries and copy relocations of each symbol, then the PLT header and .dynamic

namespace {

// A symbol whose entries the sizing did not lay out as finishing expects: reported, and the link fails.
bool finish_symbol_failed(int line) {
  assertion(line);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Appends a record at the slot given by reloc_count. The bound comes from the size reserved
// earlier: with 72 bytes of LP64 space the third record ends exactly at 72 and is written, and a
// fourth is refused. So a relocation that sizing did not count shows up as a failure and does not
// overwrite what follows.
bool append_rela(kov_file* output, kov_section* s, uint64_t offset, uint64_t symbol, uint32_t type, uint64_t addend) {
  if (s == nullptr) {
    assertion(__LINE__);
    return false;
  }
  elf_reloc_record r{offset, make_info(symbol, type), static_cast<int64_t>(addend)};
  const uint64_t slot = s->reloc_count;
  if (s->contents == nullptr || (slot + 1) * RELA_SIZE > s->size) {
    assertion(__LINE__);
    return false;
  }
  encode_rela(output, &r, s->contents + slot * RELA_SIZE);
  s->reloc_count += 1;
  return true;
}

uint64_t entry_address(const elf_link_entry* h) {
  kov_section* s = h->base.u.defined.section;
  // An absolute symbol's value is already an address, so no section base is added to it.
  return h->base.u.defined.value + (s != nullptr && !kov_is_absolute_section(s) ? output_address(s) : 0);
}

bool finish_plt_entry(kov_file* output, kov_link_info* info, elf_link_entry* h, elf_symbol_record* sym) {
  elf_aarch64_link_table* table = aarch64_table(info);
  elf_link_table* t = &table->root;
  // With a normal PLT, indirect functions share it. In a link without dynamic sections they have a
  // PLT, a GOT and a relocation section of their own, without a header and without reserved words,
  // and the index arithmetic below differs accordingly.
  const bool in_plt = t->plt_section != nullptr;
  kov_section* plt = in_plt ? t->plt_section : t->ifunc_plt_section;
  kov_section* gotplt = in_plt ? t->got_plt_section : t->ifunc_got_plt_section;
  kov_section* relplt = in_plt ? t->plt_reloc_section : t->ifunc_plt_reloc_section;
  const bool local_ifunc = h->type == elf::STT_ZUL_IFUNC && h->defined_by_object &&
                           (h->forced_local || elf_output_is_executable(info));
  if (plt == nullptr || gotplt == nullptr || relplt == nullptr) return false;
  // Without a dynamic symbol the loader can be given only an indirect relocation, so just a
  // locally resolved indirect function may come here unnumbered.
  if (h->dynamic_index == -1 && !local_ifunc) return false;
  const uint64_t offset = static_cast<uint64_t>(h->plt);
  // In the normal PLT, offset 64 with a 32-byte header and 16-byte entries is index 2, and its
  // slot is word 2 + 3, at byte 40 in LP64. In the separate one, offset 32 is index 2 and its slot
  // lies at byte 16.
  const uint64_t index = in_plt ? (offset - table->plt0_size) / table->plt_slot_size : offset / table->plt_slot_size;
  const uint64_t slot = in_plt ? (index + 3) * GOT_ENTRY_SIZE : index * GOT_ENTRY_SIZE;
  if (plt->contents == nullptr || offset + table->plt_slot_size > plt->size || gotplt->contents == nullptr ||
      slot + GOT_ENTRY_SIZE > gotplt->size) {
    assertion(__LINE__);
    return false;
  }
  uint8_t* entry = plt->contents + offset;
  const uint64_t p = output_address(plt) + offset;
  copy_words(entry, table->plt_entry_template, table->plt_slot_size);
  // The landing pad is present only in entries of a fixed executable, as choose_plt_templates
  // arranged it. An output of another type starts directly with the ADRP.
  const uint64_t first = has_bti(output_plt_kind(output)) && elf_data(output)->header.e_type == elf::ET_EXEC ? 4 : 0;
  const uint64_t g = output_address(gotplt) + slot;
  // The ADRP's page difference is taken from the ADRP's own address, which the BTI landing pad moves by 4.
  fill_plt_fields(output, entry + first, p + first, g);
  // Until the function is resolved its slot leads to the start of the PLT, whose header enters the
  // lazy resolver. The first call thus resolves the function, and later ones jump straight to it.
  put_got_word(output, gotplt->contents + slot, output_address(plt));

  const bool irelative = h->dynamic_index == -1 ||
                         (h->type == elf::STT_ZUL_IFUNC && h->defined_by_object &&
                          (elf_output_is_executable(info) || elf_entry_visibility(h) != elf::STV_DEFAULT));
  // An indirect function resolved inside the output carries its resolver's address in the addend
  // and names no symbol. Other functions name their dynamic symbol and need no addend.
  elf_reloc_record r{g, irelative ? make_info(0, R_IRELATIVE) : make_info(h->dynamic_index, R_JUMP_SLOT),
                     irelative ? static_cast<int64_t>(entry_address(h)) : 0};
  if ((index + 1) * RELA_SIZE > relplt->size || relplt->contents == nullptr) {
    assertion(__LINE__);
    return false;
  }
  // Written at the entry's own index and not appended, because the lazy resolver works out the
  // relocation from the slot's position. Entry, slot and relocation must keep the same number.
  encode_rela(output, &r, relplt->contents + index * RELA_SIZE);
  if (!h->defined_by_object && sym != nullptr) {
    sym->st_shndx = elf::SHN_UNDEF;
    // A nonzero value for an undefined symbol tells the loader that the PLT entry is the
    // function's address. It may stay only if the executable compares that address; otherwise
    // pointers in libraries would take the longer way through the PLT.
    if (!(h->strong_object_reference && h->pointer_equality)) sym->st_value = 0;
  }
  return true;
}

bool finish_got_entry(kov_file* output, kov_link_info* info, elf_link_entry* h) {
  elf_link_table* t = &aarch64_table(info)->root;
  if (t->got_section == nullptr || t->got_reloc_section == nullptr) return finish_symbol_failed(__LINE__);
  // The lowest bit of the offset marks a word that relocate_section has already stored. GOT
  // offsets are multiples of 4 or 8, so the bit is free, but it has to be masked off before the
  // offset is used.
  const uint64_t offset = static_cast<uint64_t>(h->got) & ~uint64_t{1};
  const uint64_t address = output_address(t->got_section) + offset;
  if (t->got_section->contents == nullptr || offset + GOT_ENTRY_SIZE > t->got_section->size) {
    assertion(__LINE__);
    return false;
  }
  const bool pic = elf_output_is_pic(info);
  if (h->type == elf::STT_ZUL_IFUNC && h->defined_by_object && !pic) {
    if (!h->pointer_equality) return finish_symbol_failed(__LINE__);
    kov_section* plt = t->plt_section != nullptr ? t->plt_section : t->ifunc_plt_section;
    // In a fixed executable the PLT entry is the one address by which the function is known, so
    // the GOT word holds it and needs no relocation.
    put_got_word(output, t->got_section->contents + offset, output_address(plt) + static_cast<uint64_t>(h->plt));
    return true;
  }
  if (pic && elf_symbol_binds_locally(h, info, false)) {
    if (!h->defined_by_object && !elf_entry_is_common_definition(h)) return false;
    if ((h->got & 1) == 0) assertion(__LINE__);
    // got_entry_address has already stored the link-time address and set the low mark, so the
    // loader only has to add the load offset. The addend repeats the address, because these
    // records carry their own addends.
    return append_rela(output, t->got_reloc_section, address, 0, R_RELATIVE, entry_address(h));
  }
  if ((h->got & 1) != 0) assertion(__LINE__);
  // The loader supplies the whole value, so the word starts at zero. A mark already set here would
  // mean that a link-time value was stored for a symbol that can be replaced at run time.
  put_got_word(output, t->got_section->contents + offset, 0);
  return append_rela(output, t->got_reloc_section, address, static_cast<uint64_t>(h->dynamic_index), R_GLOB_DAT, 0);
}

bool finish_copy_reloc(kov_file* output, kov_link_info* info, elf_link_entry* h) {
  elf_link_table* t = &aarch64_table(info)->root;
  if (h->dynamic_index == -1 || !elf_entry_is_defined(h) || t->dynbss_reloc_section == nullptr)
    return finish_symbol_failed(__LINE__);
  // The relocation belongs to the area in which settle_dynamic_symbol placed the copy, so the
  // section reserved there is the one that has room for it.
  kov_section* s = h->base.u.defined.section == t->dynrelro_section && t->dynrelro_reloc_section != nullptr
                       ? t->dynrelro_reloc_section
                       : t->dynbss_reloc_section;
  return append_rela(output, s, entry_address(h), static_cast<uint64_t>(h->dynamic_index), R_COPY, 0);
}

}  // namespace

// Writes what sizing reserved for one symbol: its PLT entry, its normal GOT word and its copy
// relocation. It runs after the sections are relocated, since the mark in the GOT offset tells
// what relocate_section has stored. TLS words are left out because fill_tls_got writes them during
// relocation.
bool AARCH64_NN(finish_dynamic_symbol)(kov_file* output, kov_link_info* info, elf_link_entry* h,
                                       elf_symbol_record* sym) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return false;
  if (h->plt != -1 && !finish_plt_entry(output, info, h, sym)) return false;
  const bool weak_out = undefined_weak(h) && weak_resolves_to_zero(info, h);
  // Both -1 and -2 mean that the symbol has no word in .got; the second says it has descriptor
  // words elsewhere.
  if (h->got != -1 && h->got != -2 && aarch64_entry(h)->got_kind == AARCH64_GOT_NORMAL && !weak_out &&
      !finish_got_entry(output, info, h))
    return false;
  if (h->needs_copy_reloc && !finish_copy_reloc(output, info, h)) return false;
  if (sym != nullptr && (h == table->root.dynamic_symbol || h == table->root.got_symbol))
    sym->st_shndx = elf::SHN_ABS;
  return true;
}

namespace {

// Local indirect functions have no symbol record in the output, so the record pointer is null and
// finish_plt_entry skips its changes to the symbol.
int finish_local_dynamic_symbol(void** slot, void* data) {
  auto* info = static_cast<kov_link_info*>(data);
  return AARCH64_NN(finish_dynamic_symbol)(info->output_file, info, static_cast<elf_link_entry*>(*slot), nullptr)
             ? 1
             : 0;
}

void rewrite_dynamic_entries(kov_file* output, elf_link_table* t, kov_section* dynamic) {
  const elf_size_ops* ops = elf_size(output);
  const uint64_t entry = ops->dyn_size;
  auto address = [](kov_section* s) { return s != nullptr ? output_address(s) : 0; };
  // The tags were added during sizing, before addresses were known. Each entry is decoded, given
  // its value and stored again. A tag that is not listed leaves the loop body early, so its bytes
  // stay as they were.
  for (uint64_t at = 0; dynamic->contents != nullptr && at + entry <= dynamic->size; at += entry) {
    elf_dyn_record d{};
    ops->decode_dyn(output, dynamic->contents + at, &d);
    switch (d.d_tag) {
      case elf::DT_PLTRELSZ: d.d_val = t->plt_reloc_section != nullptr ? t->plt_reloc_section->size : 0; break;
      case elf::DT_PLTGOT: d.d_val = address(t->got_plt_section); break;
      case elf::DT_JMPREL: d.d_val = address(t->plt_reloc_section); break;
      // The field holds the lazy descriptor entry's offset within the PLT, which sizing set.
      case elf::DT_TLSDESC_PLT: d.d_val = address(t->plt_section) + t->tlsdesc_plt; break;
      case elf::DT_TLSDESC_GOT:
        if (t->tlsdesc_got == static_cast<uint64_t>(-1)) assertion(__LINE__);
        d.d_val = address(t->got_section) + t->tlsdesc_got;
        break;
      default: continue;
    }
    ops->encode_dyn(output, &d, dynamic->contents + at);
  }
}

void finish_plt_header(kov_file* output, elf_aarch64_link_table* table) {
  elf_link_table* t = &table->root;
  kov_section* plt = t->plt_section;
  copy_words(plt->contents, table->plt0_template, table->plt0_size);
  // The header and the entries have different lengths, so the section has no single entry size to
  // announce.
  if (plt->output_section != nullptr) elf_section_data(plt->output_section)->header.sh_entsize = 0;
  const aarch64_plt_kind kind = output_plt_kind(output);
  // Every branch-protected header starts with a landing pad, whatever the output type, so unlike
  // in finish_plt_entry the ELF type is not asked for here.
  const uint64_t shift = has_bti(kind) ? 4 : 0;
  const uint64_t p = output_address(plt);
  // The header loads its jump target from the third GOT word, which the loader sets to its
  // resolver, and passes the address of that word along.
  const uint64_t g2 = output_address(t->got_plt_section) + 2 * GOT_ENTRY_SIZE;
  fill_plt_fields(output, plt->contents + 4 + shift, p + 4 + shift, g2);
}

void finish_tlsdesc_entry(kov_file* output, kov_link_info* info, elf_aarch64_link_table* table) {
  elf_link_table* t = &table->root;
  // Zero means that sizing found no descriptor or dropped the lazy entry because of immediate
  // binding.
  if (t->tlsdesc_plt == 0 || (info->flags & elf::DF_BIND_NOW) != 0) return;
  if (t->tlsdesc_got == static_cast<uint64_t>(-1) || t->tlsdesc_plt + 32 > t->plt_section->size ||
      t->tlsdesc_got + GOT_ENTRY_SIZE > t->got_section->size || t->got_section->contents == nullptr) {
    assertion(__LINE__);
    return;
  }
  // The loader stores the address of its descriptor resolver here; the entry loads it through d
  // and takes the start of .got.plt through q.
  put_got_word(output, t->got_section->contents + t->tlsdesc_got, 0);
  table->tlsdesc_plt_entry_size = 32;
  const aarch64_plt_kind kind = output_plt_kind(output);
  uint8_t* entry = t->plt_section->contents + t->tlsdesc_plt;
  copy_words(entry, has_bti(kind) ? tlsdesc_bti : tlsdesc_plain, 32);
  const uint64_t shift = has_bti(kind) ? 4 : 0;
  const uint64_t d = output_address(t->got_section) + t->tlsdesc_got;
  const uint64_t q = output_address(t->got_plt_section);
  // Each ADRP is relative to its own page, and the two may lie on different pages: with the first
  // at 0x400ffc the second is at 0x401000. So each field uses the address of its own instruction.
  const uint64_t a1 = output_address(t->plt_section) + t->tlsdesc_plt + 4 + shift, a2 = a1 + 4;
  plt_field(output, entry + 4 + shift, KOV_RELOC_AARCH64_ADR_HI21_PCREL, page_of(d) - page_of(a1));
  plt_field(output, entry + 8 + shift, KOV_RELOC_AARCH64_ADR_HI21_PCREL, page_of(q) - page_of(a2));
  plt_field(output, entry + 12 + shift, PLT_LOAD_CODE, d & 0xfff);
  plt_field(output, entry + 16 + shift, KOV_RELOC_AARCH64_ADD_LO12, q & 0xfff);
}

}  // namespace

// Completes the dynamic sections once addresses are final: the values in .dynamic, the PLT header,
// the lazy descriptor entry and the reserved GOT words. Local indirect functions are finished here
// as well, since no walk over output symbols reaches them.
bool AARCH64_NN(finish_dynamic_sections)(kov_file* output, kov_link_info* info) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return true;
  elf_link_table* t = &table->root;
  kov_section* dynamic = elf_dynamic_object_section(info, ".dynamic");
  if (t->dynamic_sections_made) {
    if (dynamic == nullptr || t->got_section == nullptr)
      kov_internal_abort(SOURCE, __LINE__,
                         LP64 ? "elf64_aarch64_finish_dynamic_sections" : "elf32_aarch64_finish_dynamic_sections");
    rewrite_dynamic_entries(output, t, dynamic);
  }
  if (t->plt_section != nullptr && t->plt_section->size != 0 && t->plt_section->contents != nullptr &&
      t->got_plt_section != nullptr) {
    finish_plt_header(output, table);
    finish_tlsdesc_entry(output, info, table);
  }
  if (t->got_plt_section != nullptr) {
    if (kov_is_absolute_section(t->got_plt_section->output_section)) {
      kov_report_error("discarded output section: `%pA'", t->got_plt_section);
      return false;
    }
    // The header words start at zero and are the loader's to fill. Jump slots begin after them and
    // are left alone.
    if (t->got_plt_section->size != 0 && t->got_plt_section->contents != nullptr)
      std::memset(t->got_plt_section->contents, 0, 3 * GOT_ENTRY_SIZE);
    // The first GOT word tells the startup code where .dynamic was linked. An output without that
    // section gets zero.
    if (t->got_section != nullptr && t->got_section->size != 0 && t->got_section->contents != nullptr)
      put_got_word(output, t->got_section->contents, dynamic != nullptr ? output_address(dynamic) : 0);
    if (t->got_plt_section->output_section != nullptr)
      elf_section_data(t->got_plt_section->output_section)->header.sh_entsize = GOT_ENTRY_SIZE;
    if (t->got_section != nullptr && t->got_section->size != 0 && t->got_section->output_section != nullptr)
      elf_section_data(t->got_section->output_section)->header.sh_entsize = GOT_ENTRY_SIZE;
  }
  open_hash_traverse(table->local_ifunc_table, finish_local_dynamic_symbol, info);
  return true;
}

int AARCH64_NN(classify_dynamic_reloc)(kov_link_info*, const kov_section*, const elf_reloc_record* r) {
  switch (reloc_type(r->r_info)) {
    case R_COPY: return 2;
    case R_JUMP_SLOT: return 4;
    case R_RELATIVE: return 1;
    case R_IRELATIVE: return 3;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Long-branch stubs: names, groups, sizing and building

namespace {

// B and BL reach 128 MiB either way.
constexpr int64_t BRANCH_REACH_BACK = -0x8000000;
// The branch field is a signed 26-bit count of words, so the farthest forward target lies 2^25 - 1
// words away, one word short of 128 MiB.
constexpr int64_t BRANCH_REACH_AHEAD = 0x7fffffc;
constexpr uint32_t B_INSN = 0x14000000;

bool within_branch_reach(int64_t offset) { return offset >= BRANCH_REACH_BACK && offset <= BRANCH_REACH_AHEAD; }

// Encodes an unconditional branch without checking its reach, which is the caller's duty. From
// 0x1000 to 0x1010 the distance is four words and gives 0x14000004. Two words back gives
// 0x17fffffe, since the mask cuts the wrapped difference to the field's width.
uint32_t branch_to(uint64_t from, uint64_t to) {
  return B_INSN | static_cast<uint32_t>(((to - from) >> 2) & 0x3ffffff);
}

// Three instructions in a stub of 16 bytes; the last word is left zero so that stubs keep to
// multiples of eight.
constexpr uint32_t stub_adrp_branch[3] = {0x90000010, 0x91000210, 0xd61f0200};
// Four instructions followed by an eight-byte literal at offset 16. The literal is relocated to
// hold a distance and not an address, so the stub also works in position-independent output.
constexpr uint32_t stub_long_branch[6] = {LP64 ? 0x58000090u : 0x18000090u, 0x10000011, 0x8b110210, 0xd61f0200, 0, 0};

// Sizes are multiples of eight, and stubs start eight bytes into their section, so the literal of
// a long-branch stub stays aligned. With the ADR-only fix the 843419 site is changed in place and
// takes no space.
uint64_t stub_size(const elf_aarch64_link_table* table, aarch64_stub_type kind) {
  switch (kind) {
    case AARCH64_STUB_ADRP_BRANCH: return 16;
    case AARCH64_STUB_LONG_BRANCH: return 24;
    case AARCH64_STUB_ERRATUM_835769: return 8;
    case AARCH64_STUB_ERRATUM_843419: return table->erratum_843419_fix == AARCH64_843419_ADR ? 0 : 8;
    default: return 0;
  }
}

// Looks up a section's group by its id. Null is given before the groups exist and for a section
// numbered after setup_section_lists counted them.
aarch64_stub_group* group_of(elf_aarch64_link_table* table, const kov_section* s) {
  return s != nullptr && table->stub_groups != nullptr && s->id < table->stub_group_count ? &table->stub_groups[s->id]
                                                                                          : nullptr;
}

// Stub sections are known by their name, which stub_section_for builds. The stub file may own
// other sections, and these are passed over.
bool is_stub_section(const kov_section* s) { return s->name != nullptr && std::strstr(s->name, ".stub") != nullptr; }

// A stub section the driver dropped from the output (or never placed) holds no usable stubs: nothing branches to
// it, and nothing is written for it.
bool placed_in(const kov_section* s, const kov_file* output) {
  return s != nullptr && s->output_section != nullptr && !kov_is_absolute_section(s->output_section) &&
         s->output_section->owner == output;
}

// The key of a long-branch stub: its group, and the destination symbol with the addend.
char* stub_name(const kov_section* group, const kov_section* destination, const elf_link_entry* h,
                const elf_reloc_record& r) {
  const uint64_t addend = static_cast<uint64_t>(r.r_addend);
  // For group 0x12, symbol foo and addend 0 the name is 00000012_foo+0. A local target is named by
  // section id and symbol index: section 0x1f, symbol 5 and addend 8 give 00000012_1f:5+8. The
  // addend belongs to the key because a stub leads to a single address. The caller frees the text.
  if (h != nullptr) {
    const char* name = elf_entry_name(h);
    const size_t length = std::strlen(name) + 8 + 1 + 1 + 16 + 1;
    auto* text = static_cast<char*>(kov_heap_alloc(length));
    if (text != nullptr) std::snprintf(text, length, "%08x_%s+%" PRIx64, group->id, name, addend);
    return text;
  }
  // Every field at its widest: 8 + 1 + 8 + 1 + 16 (symbol index) + 1 + 16 (addend) and the terminator.
  constexpr size_t length = 8 + 1 + 8 + 1 + 16 + 1 + 16 + 1;
  auto* text = static_cast<char*>(kov_heap_alloc(length));
  if (text != nullptr)
    std::snprintf(text, length, "%08x_%x:%" PRIx64 "+%" PRIx64, group->id, destination != nullptr ? destination->id : 0,
                  reloc_symbol(r.r_info), addend);
  return text;
}

aarch64_stub_entry* find_stub(elf_aarch64_link_table* table, const char* name) {
  // Never creates an entry, so null means there is no stub of that name.
  return reinterpret_cast<aarch64_stub_entry*>(kov_hash_find(&table->stub_table, name, false, false));
}

kov_section* stub_section_for(elf_aarch64_link_table* table, kov_section* link_section) {
  aarch64_stub_group* g = group_of(table, link_section);
  if (g == nullptr) return nullptr;
  // Made on the first request for a group, which leaves groups without stubs without a section.
  // The driver's callback places the new section after link_section, and the name lives in the
  // stub file's pool as long as the section.
  if (g->stub_section == nullptr && table->make_stub_section != nullptr && table->stub_file != nullptr) {
    const size_t length = std::strlen(link_section->name) + sizeof ".stub";
    auto* name = static_cast<char*>(kov_pool_alloc(table->stub_file, length));
    if (name == nullptr) return nullptr;
    std::snprintf(name, length, "%s.stub", link_section->name);
    g->stub_section = table->make_stub_section(name, link_section);
  }
  return g->stub_section;
}

aarch64_stub_entry* add_stub_entry(elf_aarch64_link_table* table, const char* name, kov_section* section) {
  aarch64_stub_group* g = group_of(table, section);
  // A section outside the groups still gets an entry, but one without a stub section. Such an
  // entry takes no space and build_one_stub passes it over.
  kov_section* link = g != nullptr ? g->link_section : nullptr;
  kov_section* stubs = link != nullptr ? stub_section_for(table, link) : nullptr;
  // The table keeps its own copy of the name: callers build names in buffers of their own.
  auto* e = reinterpret_cast<aarch64_stub_entry*>(kov_hash_find(&table->stub_table, name, true, true));
  if (e == nullptr) {
    kov_report_error("%pB: cannot create stub entry %s", section->owner, name);
    return nullptr;
  }
  // Sets just the placement; the kind, the destination and the emitted name are left for the
  // caller to fill in.
  e->stub_section = stubs;
  e->stub_position = 0;
  e->group_section = link;
  return e;
}

// What the walks over the stub table carry: the link, and for the patching of erratum sites the section being
// written with its contents and whether a patch failed.
struct stub_walk {
  // Users fill in what they need: sizing sets the table alone, building adds the link, and
  // patching sets the section and its bytes too.
  elf_aarch64_link_table* table;
  kov_link_info* info;
  kov_section* section;
  uint8_t* contents;
  bool failed;
};

// Erratum stubs by the section of their site (any order of sections will do, as long as it is total).
struct erratum_site_order {
  static bool before(const kov_section* a, const kov_section* b) { return std::less<const kov_section*>()(a, b); }
  bool operator()(const aarch64_stub_entry* a, const aarch64_stub_entry* b) const {
    return before(a->dest_section, b->dest_section);
  }
  // The mixed overloads let equal_range search the list of stubs by a bare section pointer,
  // without making up a stub for the comparison.
  bool operator()(const aarch64_stub_entry* a, const kov_section* s) const { return before(a->dest_section, s); }
  bool operator()(const kov_section* s, const aarch64_stub_entry* a) const { return before(s, a->dest_section); }
};

bool is_erratum_stub(const aarch64_stub_entry* stub) {
  return (stub->kind == AARCH64_STUB_ERRATUM_835769 || stub->kind == AARCH64_STUB_ERRATUM_843419) &&
         stub->dest_section != nullptr;
}

// Counting and listing use the same test. Were they to differ, the listing pass would write more
// pointers than erratum_sites_ready allocated.
bool count_erratum_stub(kov_hash_entry* entry, void* data) {
  if (is_erratum_stub(reinterpret_cast<aarch64_stub_entry*>(entry))) ++*static_cast<uint64_t*>(data);
  return true;
}

bool list_erratum_stub(kov_hash_entry* entry, void* data) {
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(entry);
  // The data is the address of a cursor into the array, so it moves forward for the next call.
  if (is_erratum_stub(stub)) *(*static_cast<aarch64_stub_entry***>(data))++ = stub;
  return true;
}

// The erratum stubs by the section of their site, made anew when the stub table grew since: one walk of the table
// lists them, and a stable sort by section keeps each section's stubs in the order the walk met them. False when
// the list cannot be allocated.
bool erratum_sites_ready(elf_aarch64_link_table* table) {
  // The list is current as long as the stub table has the same number of entries. A stub whose
  // kind was cleared later stays in the list, so users of the list test the kind again.
  if (table->erratum_sites_made && table->erratum_sites_count == table->stub_table.count) return true;
  std::free(table->erratum_sites);
  table->erratum_sites = nullptr;
  table->erratum_site_total = 0;
  table->erratum_sites_made = false;
  uint64_t total = 0;
  kov_hash_walk(&table->stub_table, count_erratum_stub, &total);
  if (total != 0) {
    auto** sites = static_cast<aarch64_stub_entry**>(kov_heap_alloc(total * sizeof(aarch64_stub_entry*)));
    if (sites == nullptr) return false;
    aarch64_stub_entry** next = sites;
    kov_hash_walk(&table->stub_table, list_erratum_stub, &next);
    std::stable_sort(sites, sites + total, erratum_site_order{});
    table->erratum_sites = sites;
  }
  table->erratum_site_total = total;
  table->erratum_sites_count = table->stub_table.count;
  table->erratum_sites_made = true;
  return true;
}

// The erratum stubs whose site lies in a section, in the stub table's walk order.
std::span<aarch64_stub_entry*> erratum_stubs_of(elf_aarch64_link_table* table, const kov_section* section) {
  // Call erratum_sites_ready first and use the result only if it said true. A section without
  // sites gives an empty span, and so does an empty list.
  std::span<aarch64_stub_entry*> all(table->erratum_sites, table->erratum_site_total);
  auto [first, last] = std::equal_range(all.begin(), all.end(), section, erratum_site_order{});
  return {first, last};
}

bool size_one_stub(kov_hash_entry* entry, void* data) {
  auto* walk = static_cast<stub_walk*>(data);
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(entry);
  if (stub->kind < AARCH64_STUB_ADRP_BRANCH || stub->kind > AARCH64_STUB_ERRATUM_843419)
    kov_internal_abort(SOURCE, __LINE__, "aarch64_size_one_stub");
  // A stub without a section takes no space, as with an 843419 site under the ADR-only fix.
  if (stub->stub_section != nullptr) stub->stub_section->size += stub_size(walk->table, stub->kind);
  return true;
}

void resize_stubs(elf_aarch64_link_table* table) {
  if (table->stub_file == nullptr) return;
  // The sizes are added up from nothing on each call, because the set of stubs grows between
  // calls. Two long-branch stubs give 48 bytes, and the leading branch and NOP make it 56.
  for (kov_section* s = table->stub_file->first_section; s != nullptr; s = s->next)
    if (is_stub_section(s)) s->size = 0;
  stub_walk walk{table, nullptr, nullptr, nullptr, false};
  kov_hash_walk(&table->stub_table, size_one_stub, &walk);
  for (kov_section* s = table->stub_file->first_section; s != nullptr; s = s->next) {
    if (!is_stub_section(s) || s->size == 0) continue;
    s->size += 8;  // the branch over the stubs and a NOP
    // Rounded up to whole pages, so 56 becomes 4096. Code after the stubs then moves by full pages
    // and keeps its position within a page, so the ADRPs that scan_843419 found at page ends stay
    // the right ones.
    if ((table->erratum_843419_fix & AARCH64_843419_ADRP) != 0) s->size = (s->size + 0xfff) & ~uint64_t{0xfff};
  }
}

void layout_again(elf_aarch64_link_table* table) {
  if (table->layout_again != nullptr) table->layout_again();
}

// Groups each output section's code sections so that one stub section after a group's last section stays within
// branch reach of every branch in the group.
void group_sections(elf_aarch64_link_table* table, uint64_t group_size, bool stubs_always_after) {
  // Reads output offsets, so an earlier layout must have set them. The link_section fields first
  // chain the sections of an output section together; afterwards each names the section after
  // which its group's stubs go.
  auto end_of = [](const kov_section* s) { return s->output_offset + s->size; };
  std::vector<kov_section*> order;
  for (uint32_t i = 0; i <= table->top_output_index && table->input_lists != nullptr; ++i) {
    if (table->input_lists[i] == aarch64_no_stub_list()) continue;
    // The chain was built in reverse output order.
    order.clear();
    // The chain is copied out before any link is overwritten, since the final grouping is stored
    // in the same fields.
    for (kov_section* s = table->input_lists[i]; s != nullptr; s = group_of(table, s)->link_section) order.push_back(s);
    std::reverse(order.begin(), order.end());
    for (size_t first = 0; first < order.size();) {
      // The group grows while its span stays below the limit. With a limit of 0x7f00000 and
      // sections ending at 0x4000000, 0x7000000 and 0x9000000 the first two form the group. A
      // section larger than the limit still makes a group of its own, because last starts at
      // first.
      size_t last = first;
      while (last + 1 < order.size() && end_of(order[last + 1]) - order[first]->output_offset < group_size) ++last;
      size_t next = last + 1;
      // A branch can also reach back, so sections after the stubs may use them. In the example the
      // third section ends 0x2000000 beyond the second and joins the group. A negative group size
      // turns this off.
      if (!stubs_always_after)
        while (next < order.size() && end_of(order[next]) - end_of(order[last]) < group_size) ++next;
      for (size_t k = first; k < next; ++k) group_of(table, order[k])->link_section = order[last];
      first = next;
    }
  }
  std::free(table->input_lists);
  table->input_lists = nullptr;
}

}  // namespace

namespace {

// Mapping symbols tell code from data in a section: the erratum scans look at code only.
elf_aarch64_section_data* aarch64_section_data(kov_section* s) {
  // The cast holds only for sections of AArch64 inputs, whose format data has this type, so the
  // owner is checked first.
  return s->owner != nullptr && elf_aarch64_data(s->owner) != nullptr
             ? static_cast<elf_aarch64_section_data*>(s->format_data)
             : nullptr;
}

bool append_map_entry(kov_file* file, elf_aarch64_section_data* d, uint64_t address, char kind) {
  if (d->map_count == d->map_capacity) {
    // Doubles the capacity and copies the entries. A capacity that wraps round, or a failed
    // allocation, discards the whole map, so the section is then treated as having no known code.
    // A half-filled map would describe the wrong spans.
    uint32_t capacity = d->map_capacity == 0 ? 1 : d->map_capacity * 2;
    auto* grown = static_cast<aarch64_map_entry*>(kov_pool_alloc(file, capacity * sizeof(aarch64_map_entry)));
    if (grown == nullptr || capacity < d->map_capacity) {
      d->map = nullptr;
      d->map_count = d->map_capacity = 0;
      return false;
    }
    if (d->map_count != 0) std::memcpy(grown, d->map, d->map_count * sizeof(aarch64_map_entry));
    d->map = grown;
    d->map_capacity = capacity;
  }
  d->map[d->map_count++] = {address, kind};
  return true;
}

// One code span of a section: [start, end) within its contents.
struct code_span {
  uint64_t start;
  uint64_t end;
};

// The code spans of a section from its sorted map. The last span ends at the section's size.
std::vector<code_span> code_spans(kov_section* s) {
  std::vector<code_span> spans;
  elf_aarch64_section_data* d = aarch64_section_data(s);
  if (d == nullptr || d->map_count == 0) return spans;
  // Symbols come in table order, so the map is sorted by address first. At equal addresses the
  // kind decides, which gives the same order on each run.
  std::sort(d->map, d->map + d->map_count, [](const aarch64_map_entry& a, const aarch64_map_entry& b) {
    return a.address != b.address ? a.address < b.address : a.kind < b.kind;
  });
  // An entry covers the bytes up to the next one. A map of x at 0, d at 0x20 and x at 0x30 in a
  // section of 0x40 bytes gives [0, 0x20) and [0x30, 0x40). Entries at the same address make an
  // empty span, which is dropped, and ends past the section are cut back.
  for (uint32_t k = 0; k < d->map_count; ++k) {
    uint64_t start = d->map[k].address;
    uint64_t end = k + 1 < d->map_count ? d->map[k + 1].address : s->size;
    if (end > s->size) end = s->size;
    if (d->map[k].kind == 'x' && start < end) spans.push_back({start, end});
  }
  return spans;
}

// The sections the erratum scans look at: code of an AArch64 input that goes to the output.
bool scan_candidate(kov_section* s) {
  const elf_section_header& h = elf_section_data(s)->header;
  return h.sh_type == elf::SHT_PROGBITS && (h.sh_flags & elf::SHF_EXECINSTR) != 0 &&
         (s->flags & KOV_SEC_EXCLUDE) == 0 && s->info_type != KOV_SEC_INFO_JUST_SYMS && s->output_section != nullptr &&
         !kov_is_absolute_section(s->output_section);
}

bool scan_input(const kov_file* f) {
  return elf_aarch64_data(f) != nullptr && (f->flags & (KOV_FILE_LINKER_CREATED | KOV_FILE_DYNAMIC)) == 0;
}

// The section's contents for a scan, owned by the holder when they had to be read.
struct scan_contents {
  uint8_t* bytes = nullptr;
  elf_heap_ptr<uint8_t> owned;
};

bool read_for_scan(kov_section* s, scan_contents* c) {
  // Contents already in memory are borrowed. Otherwise they are read into the holder, which frees
  // them when the scan moves on to the next section.
  if (s->contents != nullptr) {
    c->bytes = s->contents;
    return true;
  }
  uint8_t* read = nullptr;
  if (!kov_read_whole_section(s->owner, s, &read)) return false;
  c->owned.reset(read);
  c->bytes = read;
  return true;
}

uint32_t word_at(const uint8_t* contents, uint64_t offset) { return aarch64_read_insn(contents + offset); }

bool scan_835769(elf_aarch64_link_table* table, kov_link_info* info) {
  unsigned count = 0;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!scan_input(f)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (!scan_candidate(s)) continue;
      std::vector<code_span> spans = code_spans(s);
      if (spans.empty()) continue;
      scan_contents c;
      if (!read_for_scan(s, &c)) return false;
      for (const code_span& span : spans) {
        // Looks at each pair of neighbouring instructions within a span. A pair that crosses from
        // one span into the next is not seen, because data lies between them or the next span
        // starts separately.
        for (uint64_t i = span.start; i + 8 <= span.end; i += 4) {
          if (!aarch64_835769_sequence(word_at(c.bytes, i), word_at(c.bytes, i + 4))) continue;
          char name[40];
          // The running number makes each name new, so this scan is made once per link. The buffer
          // has room: the text has 24 characters, and ten digits and a terminator follow.
          std::snprintf(name, sizeof name, "__erratum_835769_veneer_%u", count++);
          aarch64_stub_entry* e = add_stub_entry(table, name, s);
          if (e == nullptr) return false;
          e->kind = AARCH64_STUB_ERRATUM_835769;
          e->dest_section = s;
          // The second instruction of the pair is the one moved. Its word is kept for the veneer,
          // and the site later gets a branch to it.
          e->dest_value = i + 4;
          e->patched_insn = word_at(c.bytes, i + 4);
          e->emitted_name = e->root.key;
        }
      }
    }
  }
  return true;
}

bool is_adrp(uint32_t insn) { return (insn & 0x9f000000) == 0x90000000; }

bool scan_843419(elf_aarch64_link_table* table, kov_link_info* info) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!scan_input(f)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (!scan_candidate(s)) continue;
      std::vector<code_span> spans = code_spans(s);
      if (spans.empty()) continue;
      scan_contents c;
      if (!read_for_scan(s, &c)) return false;
      // The sequence depends on where code falls within a page, so the scan needs addresses from a
      // finished layout; size_stubs runs one just before.
      const uint64_t base = output_address(s);
      for (const code_span& span : spans) {
        for (uint64_t i = span.start; i + 12 <= span.end; i += 4) {
          // With the section at 0x401000, offsets 0xff8 and 0xffc both pass the address test
          // below, because the mask ignores the bit in which they differ.
          const uint32_t adrp = word_at(c.bytes, i);
          // Only an ADRP in one of the last two words of a 4 KiB page starts the sequence.
          if (!is_adrp(adrp) || ((base + i) & 0xffb) != 0xff8) continue;
          uint64_t site;
          // The instruction to move is the third of the sequence, or the fourth if another one
          // stands in between. The longer form is tried only if the span still holds four words.
          if (aarch64_843419_sequence(adrp, word_at(c.bytes, i + 4), word_at(c.bytes, i + 8)))
            site = i + 8;
          else if (i + 16 <= span.end && aarch64_843419_sequence(adrp, word_at(c.bytes, i + 4), word_at(c.bytes, i + 12)))
            site = i + 12;
          else
            continue;
          // File and section ids and the offset at their widest.
          char key[8 + 1 + 8 + 1 + 8 + 1 + 16 + 1];
          // The key is made of file, section and offset, so a site found before is recognised and
          // keeps its stub.
          std::snprintf(key, sizeof key, "e843419@%04x_%08x_%" PRIx64, f->id, s->id, site);
          if (find_stub(table, key) != nullptr) continue;
          // Only the ADRP mode needs room for veneers. With the ADR-only fix the entry just
          // remembers the site and has no stub section.
          kov_section* stubs =
              (table->erratum_843419_fix & AARCH64_843419_ADRP) != 0 ? stub_section_for(table, s) : nullptr;
          auto* e = reinterpret_cast<aarch64_stub_entry*>(kov_hash_find(&table->stub_table, key, true, true));
          if (e == nullptr) {
            kov_report_error("cannot create stub entry %s", key);
            return false;
          }
          e->stub_section = stubs;
          e->stub_position = 0;
          e->group_section = s;
          e->adrp_site_offset = i;
          e->dest_value = site;
          e->dest_section = s;
          e->kind = AARCH64_STUB_ERRATUM_843419;
          // Taken before relocation, so it is not what the veneer will run in the end.
          // branch_to_843419_stub copies the relocated instruction from the section when that is
          // written.
          e->patched_insn = word_at(c.bytes, site);
          e->emitted_name = e->root.key;
        }
      }
    }
  }
  return true;
}

// The destination of a far branch, as the sizing sees it.
struct branch_target {
  kov_section* section = nullptr;
  uint64_t symbol_value = 0;
  // The destination is the final address including the addend and serves the range test.
  // symbol_value is relative to the section and without the addend; add_branch_stubs stores it in
  // the stub and adds the addend there.
  uint64_t destination = 0;
  elf_link_entry* h = nullptr;
  uint8_t type = 0;
  const char* name = nullptr;
};

enum class target_result { found, skip, fail };

// Works out where a branch would go in the present layout. skip means that no stub can help, as
// with an undefined symbol without a PLT entry, and leaves the relocation step to deal with it.
// fail is for a symbol in a state that should not occur here.
target_result far_branch_target(elf_aarch64_link_table* table, kov_file* f, const elf_symbol_record* locals,
                                const elf_reloc_record& r, branch_target* t) {
  const uint64_t index = reloc_symbol(r.r_info);
  const uint64_t local_count = local_symbol_count(f);
  if (index < local_count) {
    const elf_symbol_record& sym = locals[index];
    t->section = sym.st_shndx < elf::SHN_LORESERVE ? elf_section_for_index(f, sym.st_shndx) : nullptr;
    if (t->section == nullptr || kov_is_undefined_section(t->section)) return target_result::skip;
    t->type = elf::st_type(sym.st_info);
    // A section symbol stands for the start of its section, and the addend carries the whole
    // distance.
    t->symbol_value = t->type == elf::STT_SECTION ? 0 : sym.st_value;
    t->destination = t->symbol_value + static_cast<uint64_t>(r.r_addend) + output_address(t->section);
    t->name = elf_symbol_name_of(f, &elf_data(f)->symtab_header, &sym, t->section);
    return target_result::found;
  }
  elf_link_entry** entries = elf_data(f)->symbol_entries;
  if (entries == nullptr || index - local_count >= symbol_count(f) - local_count) return target_result::skip;
  elf_link_entry* h = elf_follow_links(entries[index - local_count]);
  if (h == nullptr) return target_result::skip;
  t->h = h;
  t->type = h->type;
  t->name = elf_entry_name(h);
  kov_section* plt = table->root.plt_section;
  const bool via_plt = plt != nullptr && h->plt != -1;
  // Calls to a symbol with a PLT entry go to the entry, so the distance that matters is the one to
  // the PLT.
  if (via_plt && (elf_entry_is_defined(h) || elf_entry_is_undefined(h))) {
    t->section = plt;
    t->symbol_value = static_cast<uint64_t>(h->plt);
    t->destination = output_address(plt) + t->symbol_value;
    return target_result::found;
  }
  if (elf_entry_is_undefined(h)) return target_result::skip;
  if (!elf_entry_is_defined(h)) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return target_result::fail;
  }
  t->section = h->base.u.defined.section;
  t->symbol_value = h->base.u.defined.value;
  t->destination = t->symbol_value + static_cast<uint64_t>(r.r_addend) + output_address(t->section);
  return target_result::found;
}

// Adds the stubs one section's far branches need; false on a failure.
bool add_branch_stubs(elf_aarch64_link_table* table, kov_link_info* info, kov_file* f, kov_section* s,
                      const elf_symbol_record* locals, bool* changed) {
  elf_reloc_record* relocs = elf_link_load_relocs(f, s, nullptr, nullptr, info->keep_memory);
  if (relocs == nullptr) return false;
  struct release {
    kov_section* s;
    elf_reloc_record* r;
    ~release() {
      // Relocations may come from the section's cache or be a fresh copy. Just the copy is freed,
      // on every way out of the function.
      if (r != elf_section_data(s)->cached_relocs) std::free(r);
    }
  } guard{s, relocs};
  aarch64_stub_group* group = group_of(table, s);
  for (uint32_t k = 0; k < s->reloc_count; ++k) {
    const elf_reloc_record& r = relocs[k];
    const uint32_t type = reloc_type(r.r_info);
    if (LP64 && type > MAX_TYPE) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (type != R_JUMP26 && type != R_CALL26) continue;
    branch_target t;
    switch (far_branch_target(table, f, locals, r, &t)) {
      case target_result::skip: continue;
      case target_result::fail: return false;
      case target_result::found: break;
    }
    // A branch inside its own section to something that is not a function gets no stub, however
    // far it is.
    if (t.type != elf::STT_FUNC && t.section == s) continue;
    // Measured from the branch itself and with the current layout, so each pass can find branches
    // that the stubs added before have pushed out of reach.
    if (within_branch_reach(static_cast<int64_t>(t.destination - (output_address(s) + r.r_offset)))) continue;
    if (group == nullptr || group->link_section == nullptr) continue;
    char* name = stub_name(group->link_section, t.section, t.h, r);
    if (name == nullptr) return false;
    elf_heap_ptr<char> owned(name);
    // Branches from one group to the same symbol and addend share a stub. Only a new stub sets
    // *changed, so the loop in size_stubs ends once a pass adds none.
    aarch64_stub_entry* e = find_stub(table, name);
    if (e == nullptr) {
      e = add_stub_entry(table, name, s);
      if (e == nullptr) return false;
      e->dest_section = t.section;
      e->kind = AARCH64_STUB_LONG_BRANCH;
      e->symbol = t.h != nullptr ? aarch64_entry(t.h) : nullptr;
      e->symbol_type = t.type;
      const char* base = t.name != nullptr && t.name[0] != '\0' ? t.name : "unnamed";
      const size_t length = std::strlen(base) + sizeof "___veneer";
      // Allocated from the stub file's pool because the name is used again when the symbols are
      // written, long after this function has returned.
      auto* emitted = static_cast<char*>(kov_pool_alloc(table->stub_file, length));
      if (emitted == nullptr) return false;
      std::snprintf(emitted, length, "__%s_veneer", base);
      e->emitted_name = emitted;
      *changed = true;
    }
    // Refreshed for old and new stubs alike. Unlike the stub's key it holds an offset within
    // dest_section, to which build_one_stub adds the section's address.
    e->dest_value = t.symbol_value + static_cast<uint64_t>(r.r_addend);
  }
  return true;
}

bool long_branch_pass(elf_aarch64_link_table* table, kov_link_info* info, kov_file* output, bool* changed) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    // A proper ELF symbol table begins with a null local symbol, so a count of zero means the file
    // has no usable table to look branches up in.
    if (!scan_input(f) || local_symbol_count(f) == 0) continue;
    const elf_symbol_record* locals = nullptr;
    elf_heap_ptr<elf_symbol_record> decoded;
    if (!local_symbols_of(f, &locals, &decoded)) return false;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      // Only code that has relocations and lies in this output can contain a branch that needs a
      // stub.
      if ((s->flags & (KOV_SEC_RELOC | KOV_SEC_CODE)) != (KOV_SEC_RELOC | KOV_SEC_CODE) || s->reloc_count == 0 ||
          s->output_section == nullptr || s->output_section->owner != output)
        continue;
      if (!add_branch_stubs(table, info, f, s, locals, changed)) return false;
    }
  }
  return true;
}

bool relocate_stub_field(elf_aarch64_link_table* table, uint32_t type, kov_section* stubs, uint64_t offset,
                         uint64_t value) {
  kov_reloc_code code = code_of_type(table->stub_file, type);
  const kov_howto* howto = howto_of_code(code);
  // The field must lie within the present size of the section. That is why build_one_stub enlarges
  // the section before it relocates the stub it has just copied.
  if (howto == nullptr || offset + 4 > stubs->size) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  uint64_t v = aarch64_compute_reloc_value(table->stub_file, code, output_address(stubs) + offset, value, 0, false);
  return aarch64_place_reloc_value(table->stub_file, stubs->contents + offset, code, howto, static_cast<int64_t>(v)) ==
         RELOC_STATUS_OK;
}

bool build_one_stub(kov_hash_entry* entry, void* data) {
  auto* walk = static_cast<stub_walk*>(data);
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(entry);
  elf_aarch64_link_table* table = walk->table;
  if (stub->kind > AARCH64_STUB_ERRATUM_843419) kov_internal_abort(SOURCE, __LINE__, "aarch64_build_one_stub");
  kov_section* stubs = stub->stub_section;
  if (stub->kind == AARCH64_STUB_NONE || stubs == nullptr || stubs->contents == nullptr) return true;
  if (stub->dest_section != nullptr && stub->dest_section->output_section == nullptr &&
      walk->info->non_contiguous_regions && walk->info->callbacks->report_message != nullptr)
    walk->info->callbacks->report_message(
        "%F%P: Could not assign '%pA' to an output section. Retry without --enable-non-contiguous-regions.\n",
        stub->dest_section);
  const uint64_t destination = output_address(stub->dest_section) + stub->dest_value;
  // During building the size is the write position. It starts at 8, behind the leading branch and
  // NOP, and each stub moves it on. Positions therefore follow the order of the walk and become
  // final here.
  stub->stub_position = stubs->size;
  const uint64_t place = output_address(stubs) + stub->stub_position;
  if (stub->kind == AARCH64_STUB_LONG_BRANCH) {
    // ADRP reaches 0x100000 pages of 4 KiB, which is 4 GiB, either way. Within that the shorter
    // stub replaces the long one. Space was reserved for the long form, so the change can only
    // leave bytes over.
    int64_t pages = static_cast<int64_t>(page_of(destination) - page_of(place)) >> 12;
    if (pages >= -0x100000 && pages <= 0xfffff) stub->kind = AARCH64_STUB_ADRP_BRANCH;
  }
  const uint64_t size = stub_size(table, stub->kind);
  // The section's contents were allocated at its last sized size (kept in raw_size): nothing is written past it.
  if (stub->stub_position + size > stubs->raw_size) {
    assertion(__LINE__);
    return true;
  }
  uint8_t* at = stubs->contents + stub->stub_position;
  bool fixed = true;
  switch (stub->kind) {
    case AARCH64_STUB_ADRP_BRANCH:
      copy_words(at, stub_adrp_branch, 12);
      stubs->size += size;
      fixed = relocate_stub_field(table, R_ADR_PREL_PG_HI21, stubs, stub->stub_position, destination) &&
              relocate_stub_field(table, R_ADD_ABS_LO12_NC, stubs, stub->stub_position + 4, destination);
      break;
    case AARCH64_STUB_LONG_BRANCH:
      copy_words(at, stub_long_branch, 24);
      // The size grows first so that the field check passes. The relocation at stub + 16 stores
      // destination + 12 - (stub + 16), which is destination - (stub + 4): the distance from the
      // stub's second word.
      stubs->size += size;
      // The literal holds the destination less the address the ADR computes (the stub's third word).
      fixed = relocate_stub_field(table, R_PREL_LONG, stubs, stub->stub_position + 16, destination + 12);
      break;
    case AARCH64_STUB_ERRATUM_835769:
      aarch64_write_insn(at, stub->patched_insn);
      // The branch stands at place + 4 while its distance is taken from place, so it lands at
      // destination + 4. That is the instruction after the one moved here, where execution has to
      // go on.
      aarch64_write_insn(at + 4, branch_to(place, destination));
      stubs->size += size;
      break;
    case AARCH64_STUB_ERRATUM_843419:
      if (size == 0) break;
      // Reserves the first word. branch_to_843419_stub fills it with the moved instruction once
      // that has been relocated, and the second word returns to the instruction after the site.
      aarch64_write_insn(at, 0);
      aarch64_write_insn(at + 4, B_INSN);
      stubs->size += size;
      fixed = relocate_stub_field(table, R_JUMP26, stubs, stub->stub_position + 4, destination + 4);
      break;
    default: break;
  }
  if (!fixed) assertion(__LINE__);
  return true;
}

}  // namespace

// Stores the driver's choices in the table and on the output file. It must run before sizing,
// because the PLT kind decides the entry size, and the erratum settings decide whether maps are
// built and whether stub sections are rounded to pages.
void AARCH64_NN(set_options)(kov_file* output, kov_link_info* info, int quiet_enum_size_mismatch,
                             int quiet_wchar_size_mismatch, int pic_stubs, int erratum_835769_fix,
                             int erratum_843419_fix, int skip_dynamic_reloc_apply, uint64_t plt_setting) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return;
  table->pic_stubs = pic_stubs;
  table->erratum_835769_fix = erratum_835769_fix;
  table->erratum_843419_fix = erratum_843419_fix;
  table->skip_dynamic_reloc_apply = skip_dynamic_reloc_apply;
  elf_aarch64_file_data* d = elf_aarch64_data(output);
  if (d == nullptr) {
    assertion(__LINE__);
    return;
  }
  d->quiet_enum_size_mismatch = quiet_enum_size_mismatch;
  d->quiet_wchar_size_mismatch = quiet_wchar_size_mismatch;
  // The setting packs two things: the upper half equal to 1 asks for the BTI feature bit in the
  // output, and the two lowest bits select the PLT kind.
  if ((plt_setting >> 32) == 1) {
    d->feature_and_bits |= AARCH64_FEATURE_BTI;
    d->quiet_forced_bti = 0;
  }
  d->plt_kind = static_cast<aarch64_plt_kind>(plt_setting & 3);
  AARCH64_NN(choose_plt_templates)(info, d->plt_kind);
}

// Prepares the tables for grouping, before next_input_section is called for each section. The
// result is 1 when ready, 0 when the link has another kind of table and -1 when memory runs out.
// Tables from an earlier call are freed first.
int AARCH64_NN(setup_section_lists)(kov_file* output, kov_link_info* info) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return 0;
  uint32_t top_id = 0, files = 0;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next, ++files)
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) top_id = std::max(top_id, s->id);
  table->input_file_count = files;
  std::free(table->stub_groups);
  // Section ids are used as indexes, so the array runs up to the highest id in the inputs and may
  // have gaps.
  table->stub_group_count = top_id + 1;
  table->stub_groups = static_cast<aarch64_stub_group*>(std::calloc(table->stub_group_count, sizeof(aarch64_stub_group)));
  if (table->stub_groups == nullptr) return -1;
  uint32_t top_index = 0;
  for (kov_section* s = output->first_section; s != nullptr; s = s->next) top_index = std::max(top_index, s->index);
  table->top_output_index = top_index;
  std::free(table->input_lists);
  table->input_lists = static_cast<kov_section**>(std::malloc((top_index + 1) * sizeof(kov_section*)));
  if (table->input_lists == nullptr) return -1;
  // Two different empties: the special marker means the output section takes no stubs, while null
  // is an empty chain ready to be filled. Only output sections with code get the latter.
  for (uint32_t i = 0; i <= top_index; ++i) table->input_lists[i] = aarch64_no_stub_list();
  for (kov_section* s = output->first_section; s != nullptr; s = s->next)
    if ((s->flags & KOV_SEC_CODE) != 0) table->input_lists[s->index] = nullptr;
  return 1;
}

void AARCH64_NN(next_input_section)(kov_link_info* info, kov_section* section) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr || table->input_lists == nullptr || section->output_section == nullptr) return;
  const uint32_t index = section->output_section->index;
  aarch64_stub_group* g = group_of(table, section);
  if (index > table->top_output_index || g == nullptr || table->input_lists[index] == aarch64_no_stub_list() ||
      (section->flags & KOV_SEC_CODE) == 0)
    return;
  // Puts the section in front of the chain, so the last one added comes first, and group_sections
  // turns the order round again. The sections must be given in output order for the group spans to
  // come out right.
  g->link_section = table->input_lists[index];
  table->input_lists[index] = section;
}

// Finds the stubs the link needs and fixes the size of their sections. The grouping uses the
// driver's first layout. Erratum sites come next, each followed by a new layout, and the long
// branches last, repeated until a pass adds nothing. build_stubs may run after this, when the stub
// sections have their final place.
bool AARCH64_NN(size_stubs)(kov_file* output, kov_file* stub_file, kov_link_info* info, int64_t group_size,
                            aarch64_make_stub_section_fn make_stub_section, aarch64_layout_again_fn again) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return false;
  stub_file->target->choose_arch_mach(stub_file, kov_file_arch(output), kov_file_machine(output));
  table->stub_file = stub_file;
  table->make_stub_section = make_stub_section;
  table->layout_again = again;
  // The sign carries a setting of its own: a negative size allows stubs only behind the code that
  // uses them. Both 1 and -1 select the default size.
  const bool stubs_always_after = group_size < 0;
  uint64_t size = static_cast<uint64_t>(group_size < 0 ? -group_size : group_size);
  if (size == 1) size = 0x7f00000;  // 127 MiB leaves room for the stubs themselves
  group_sections(table, size, stubs_always_after);
  layout_again(table);
  if (table->erratum_835769_fix) {
    if (!scan_835769(table, info)) return false;
    resize_stubs(table);
    layout_again(table);
  }
  if (table->erratum_843419_fix != AARCH64_843419_NONE) {
    if (!scan_843419(table, info)) return false;
    // The new stub sections shift the code behind them, so the sizes and the layout are brought up
    // to date before distances are measured.
    resize_stubs(table);
    layout_again(table);
  }
  // New stubs move code and can put further branches out of reach, so the pass is repeated. It
  // comes to an end because stubs are only added, and there are no more keys than branch
  // relocations.
  for (bool changed = true; changed;) {
    changed = false;
    if (!long_branch_pass(table, info, output, &changed)) return false;
    if (changed) {
      resize_stubs(table);
      layout_again(table);
    }
  }
  return true;
}

// Allocates the stub sections and writes the stubs, using the final addresses from size_stubs and
// the last layout. Sections that were dropped from the output get no contents, and build_one_stub
// leaves their stubs out for that reason.
bool AARCH64_NN(build_stubs)(kov_link_info* info) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr || table->stub_file == nullptr) return true;
  for (kov_section* s = table->stub_file->first_section; s != nullptr; s = s->next) {
    if (!is_stub_section(s) || s->size == 0 || !placed_in(s, info->output_file)) continue;
    s->contents = static_cast<uint8_t*>(kov_pool_zalloc(table->stub_file, s->size));
    if (s->contents == nullptr) return false;
    // The size field is about to serve as the write position, so the allocated size is kept here
    // for the bounds checks in build_one_stub and branch_to_843419_stub.
    s->raw_size = s->size;
    // Code that runs off the end of the section before must not fall into the stubs, so the first
    // word branches past them. A section of 56 bytes gives a distance of 14 words, 0x1400000e.
    aarch64_write_insn(s->contents, B_INSN | static_cast<uint32_t>((s->size >> 2) & 0x3ffffff));
    aarch64_write_insn(s->contents + 4, NOP);
    s->size = 8;
  }
  stub_walk walk{table, info, nullptr, nullptr, false};
  kov_hash_walk(&table->stub_table, build_one_stub, &walk);
  return true;
}

// Gathers an input's mapping symbols into a map for each section. Symbols that cannot be read
// leave the maps empty, and the erratum scans then find no code in that file.
void AARCH64_NN(init_section_maps)(kov_file* input) {
  if (elf_aarch64_data(input) == nullptr || (input->flags & KOV_FILE_DYNAMIC) != 0) return;
  const uint64_t count = local_symbol_count(input);
  if (count == 0) return;
  const elf_section_header* symtab = &elf_data(input)->symtab_header;
  const elf_symbol_record* locals = nullptr;
  elf_heap_ptr<elf_symbol_record> decoded;
  if (!local_symbols_of(input, &locals, &decoded)) return;
  for (uint64_t i = 0; i < count; ++i) {
    const elf_symbol_record& sym = locals[i];
    // Mapping symbols are local and belong to a real section. Undefined symbols and those with
    // reserved indexes have no contents to describe.
    if (sym.st_shndx == 0 || sym.st_shndx >= elf::SHN_LORESERVE || elf::st_bind(sym.st_info) != elf::STB_LOCAL)
      continue;
    kov_section* s = elf_section_for_index(input, sym.st_shndx);
    elf_aarch64_section_data* d = s != nullptr ? aarch64_section_data(s) : nullptr;
    if (d == nullptr) continue;
    const char* name = elf_symbol_name_of(input, symtab, &sym, s);
    if (name == nullptr || !kov_aarch64_is_mapping_symbol(name, 1)) continue;
    // The character after the dollar sign is the kind: x for code, which is what code_spans looks
    // for, and another letter for data.
    append_map_entry(input, d, sym.st_value, name[1]);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Erratum sites are patched as their section is written: a branch to the veneer, or an ADRP made an ADR.

namespace {

bool branch_to_835769_stub(kov_hash_entry* entry, void* data) {
  auto* walk = static_cast<stub_walk*>(data);
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(entry);
  // The walk or list also delivers other stubs, so the kind and the section are checked here.
  // Returning true lets the remaining sites be handled; a failure is noted in the record and not
  // by stopping.
  if (stub->kind != AARCH64_STUB_ERRATUM_835769 || stub->dest_section != walk->section ||
      !placed_in(stub->stub_section, walk->info->output_file))
    return true;
  if (stub->dest_value + 4 > walk->section->size) return true;
  const uint64_t veneer = output_address(stub->stub_section) + stub->stub_position;
  const uint64_t site = output_address(walk->section) + stub->dest_value;
  if (!within_branch_reach(static_cast<int64_t>(veneer - site))) {
    // A branch that cannot reach its veneer would jump elsewhere: the link fails instead of writing it.
    kov_report_error("%pB: error: erratum 835769 stub out of range (input file too large)", walk->section->owner);
    kov_set_error(KOV_ERR_BAD_VALUE);
    walk->failed = true;
    return true;
  }
  aarch64_write_insn(walk->contents + stub->dest_value, branch_to(site, veneer));
  return true;
}

bool branch_to_843419_stub(kov_hash_entry* entry, void* data) {
  auto* walk = static_cast<stub_walk*>(data);
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(entry);
  const int mode = walk->table->erratum_843419_fix;
  if (stub->kind != AARCH64_STUB_ERRATUM_843419 || stub->dest_section != walk->section) return true;
  kov_section* s = walk->section;
  if (stub->dest_value + 4 > s->size || stub->adrp_site_offset + 4 > s->size) return true;
  kov_section* stubs = placed_in(stub->stub_section, walk->info->output_file) ? stub->stub_section : nullptr;
  if (!(((mode & AARCH64_843419_ADRP) != 0 && stubs != nullptr) || (mode & AARCH64_843419_ADR) != 0))
    assertion(__LINE__);
  // The instruction at the site has been relocated by now, so it is copied into the veneer before
  // a branch takes its place. The word stored when the stub was built was merely a placeholder.
  if (stubs != nullptr && stubs->contents != nullptr && stub->stub_position + 4 <= stubs->raw_size)
    aarch64_write_insn(stubs->contents + stub->stub_position, word_at(walk->contents, stub->dest_value));
  const uint32_t adrp = word_at(walk->contents, stub->adrp_site_offset);
  // A relocation of a hostile object may have overwritten the ADRP: that site is left alone.
  if (!is_adrp(adrp)) {
    assertion(__LINE__);
    return true;
  }
  const uint64_t adrp_address = output_address(s) + stub->adrp_site_offset;
  // Turns the ADRP's page distance into the byte distance an ADR needs. At 0x401ff8 with 0x11
  // pages the target is page 0x412000: 0x11000 - 0xff8 = 0x10008, and 0x401ff8 + 0x10008 is
  // 0x412000 again.
  const int64_t imm = static_cast<int64_t>(
      aarch64_sign_extend_from(uint64_t{aarch64_get_adr_immediate(adrp)} << 12, 33) - (adrp_address & 0xfff));
  // ADR reaches 1 MiB either way. Within that the sequence disappears without a veneer, so this is
  // tried before the branch. The destination register is carried over from the ADRP.
  if ((mode & AARCH64_843419_ADR) != 0 && imm >= -0x100000 && imm <= 0xfffff) {
    uint32_t adr = aarch64_set_adr_immediate(0x10000000, static_cast<uint32_t>(imm)) | (adrp & 0x1f);
    aarch64_write_insn(walk->contents + stub->adrp_site_offset, adr);
    // Nothing branches to the veneer any more, and clearing the kind makes later users of the
    // table pass it over.
    stub->kind = AARCH64_STUB_NONE;
    return true;
  }
  if ((mode & AARCH64_843419_ADRP) != 0 && stubs != nullptr) {
    const uint64_t veneer = output_address(stubs) + stub->stub_position;
    const uint64_t site = output_address(s) + stub->dest_value;
    if (!within_branch_reach(static_cast<int64_t>(veneer - site))) {
      kov_report_error("%pB: error: erratum 843419 stub out of range (input file too large)", s->owner);
      kov_set_error(KOV_ERR_BAD_VALUE);
      walk->failed = true;
      return true;
    }
    aarch64_write_insn(walk->contents + stub->dest_value, branch_to(site, veneer));
    return true;
  }
  // Reached when the ADR cannot span the distance and no veneer is available to fall back on.
  kov_report_error("%pB: error: erratum 843419 immediate 0x%" PRIx64 " out of range for ADR (input file too large) "
                   "and --fix-cortex-a53-843419=adr used.  Run the linker with --fix-cortex-a53-843419=full instead",
                   s->owner, static_cast<uint64_t>(imm));
  kov_set_error(KOV_ERR_BAD_VALUE);
  assertion(__LINE__);
  return true;
}

}  // namespace

// Called with a section's relocated bytes just before they are written. The result is false in
// every case; a patch that failed is remembered in the table, and erratum_patch_failed lets the
// driver ask for it at the end.
bool AARCH64_NN(write_section)(kov_file*, kov_link_info* info, kov_section* section, uint8_t* contents) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return false;
  stub_walk walk{table, info, section, contents, false};
  // The sorted list spares a walk over the whole stub table for each section. If there is no
  // memory for it, the full walks below do the same work more slowly.
  if (erratum_sites_ready(table)) {
    // The section's own stubs, as the walks of the whole table would meet them: the 835769 branches first.
    std::span<aarch64_stub_entry*> stubs = erratum_stubs_of(table, section);
    if (table->erratum_835769_fix)
      for (aarch64_stub_entry* stub : stubs) branch_to_835769_stub(&stub->root, &walk);
    if (table->erratum_843419_fix != 0)
      for (aarch64_stub_entry* stub : stubs) branch_to_843419_stub(&stub->root, &walk);
  } else {
    if (table->erratum_835769_fix) kov_hash_walk(&table->stub_table, branch_to_835769_stub, &walk);
    if (table->erratum_843419_fix != 0) kov_hash_walk(&table->stub_table, branch_to_843419_stub, &walk);
  }
  if (walk.failed) table->erratum_patch_failed = true;
  return false;
}

bool AARCH64_NN(erratum_patch_failed)(kov_link_info* info) {
  elf_aarch64_link_table* table = aarch64_table(info);
  return table != nullptr && table->erratum_patch_failed;
}

// ---------------------------------------------------------------------------------------------------------------
// Mapping symbols and veneer names of the linker's own code

namespace {

struct map_walk {
  kov_file* output_file;
  kov_section* section;
  elf_output_symbol_fn output;
  elf_final_link_state* state;
  bool ok;
};

// Hands one linker-made symbol to the output. The offset counts from the start of the section in
// the record, and an answer other than 1 is a failure.
bool write_map_symbol(map_walk* w, const char* name, uint64_t offset, uint64_t size, unsigned info) {
  elf_symbol_record sym{};
  sym.st_value = output_address(w->section) + offset;
  sym.st_size = size;
  sym.st_info = static_cast<uint8_t>(info);
  sym.st_shndx = elf_section_index_of(w->output_file, w->section->output_section);
  return w->output(w->state, name, &sym, w->section->output_section, nullptr) == 1;
}

bool map_one_stub(kov_hash_entry* entry, void* data) {
  auto* w = static_cast<map_walk*>(data);
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(entry);
  // The table holds the stubs of many sections, and the walk is made once for each section, so the
  // others are skipped here.
  if (stub->stub_section != w->section) return true;
  if (stub->kind > AARCH64_STUB_ERRATUM_843419) kov_internal_abort(SOURCE, __LINE__, "aarch64_map_one_stub");
  constexpr unsigned LOCAL_FUNCTION = 2;
  const uint64_t at = stub->stub_position;
  switch (stub->kind) {
    case AARCH64_STUB_NONE: return true;
    case AARCH64_STUB_ADRP_BRANCH:
      // The symbol covers the three instructions, 12 bytes, although the stub takes 16. The $x
      // marks the start as code, which matters when the stub before it ended in data.
      w->ok = write_map_symbol(w, stub->emitted_name, at, 12, LOCAL_FUNCTION) && write_map_symbol(w, "$x", at, 0, 0);
      break;
    // The literal at offset 16 needs a mark of its own so that tools do not read it as
    // instructions. The next stub's $x ends the data again.
    case AARCH64_STUB_LONG_BRANCH:
      w->ok = write_map_symbol(w, stub->emitted_name, at, 24, LOCAL_FUNCTION) && write_map_symbol(w, "$x", at, 0, 0) &&
              write_map_symbol(w, "$d", at + 16, 0, 0);
      break;
    default:
      w->ok = write_map_symbol(w, stub->emitted_name, at, 8, LOCAL_FUNCTION) && write_map_symbol(w, "$x", at, 0, 0);
      break;
  }
  return w->ok;
}

}  // namespace

// Writes the names of the veneers and the mapping symbols for code the linker made itself. Stub
// positions are final only after build_stubs, so it must run later than that. The callback's first
// failure ends it.
bool AARCH64_NN(write_local_arch_symbols)(kov_file* output_file, kov_link_info* info, elf_final_link_state* state,
                                          elf_output_symbol_fn output) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr) return true;
  if (table->stub_file != nullptr) {
    for (kov_section* s = table->stub_file->first_section; s != nullptr; s = s->next) {
      if (!is_stub_section(s) || !placed_in(s, output_file)) continue;
      map_walk w{output_file, s, output, state, true};
      // The leading branch and NOP belong to no stub, so the section's start gets its own mark.
      if (!write_map_symbol(&w, "$x", 0, 0, 0)) return false;
      kov_hash_walk(&table->stub_table, map_one_stub, &w);
      if (!w.ok) return false;
    }
  }
  kov_section* plt = table->root.plt_section;
  if (plt != nullptr && plt->size != 0 && placed_in(plt, output_file)) {
    map_walk w{output_file, plt, output, state, true};
    if (!write_map_symbol(&w, "$x", 0, 0, 0)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// relocate_section

namespace {

// What relocate_section knows of one relocation's symbol.
struct symbol_ref {
  uint64_t index = 0;
  elf_link_entry* h = nullptr;          // a global entry (or a local indirect function's entry)
  // Set for every local symbol, also when h holds the entry of a local indirect function. Code
  // that wants a true global entry therefore tests that this is null before using h.
  const elf_symbol_record* local = nullptr;
  kov_section* section = nullptr;
  uint64_t value = 0;                   // S
  // Also set for an undefined local symbol. The reference then counts as zero, and branch26 turns
  // a call into a NOP.
  bool weak_undefined = false;
  // Says the defining section has no place in the output. The relocation steps clear it when they
  // reach the symbol by other means, such as a GOT word or a dynamic relocation; if it stays set,
  // relocate_section reports an error.
  bool unresolved = false;
  const char* name = "";
};

// What stays the same while one section is relocated. The relocation array is changed as the pass
// goes on: TLS relaxation alters, moves and cancels later entries, so nothing may keep a copy of
// them.
struct relocation_pass {
  kov_file* output;
  kov_link_info* info;
  kov_file* input;
  kov_section* section;
  uint8_t* contents;
  elf_reloc_record* relocs;
  uint32_t count;
  elf_aarch64_link_table* table;
  elf_link_table* t;
};

// The link's TLS section is an output section: its address starts the TLS block.
uint64_t tls_base(const elf_link_table* t) { return t->tls_section != nullptr ? t->tls_section->vma : 0; }
// Distance from the thread pointer to the executable's TLS block: the control block's size rounded
// up to the block's alignment. For LP64 an alignment of 64 gives 64 and an alignment of 8 gives
// 16. The exponent is capped so that the shift stays defined.
uint64_t tls_bias(const elf_link_table* t) {
  uint64_t align = t->tls_section != nullptr ? uint64_t{1} << std::min<uint32_t>(t->tls_section->alignment_power, 63) : 1;
  return (TCB_SIZE + align - 1) & ~(align - 1);
}

// Offsets count in the section's bytes as read, which an edited .eh_frame keeps whatever its edited size.
bool offset_fits(const relocation_pass& p, uint64_t offset, uint64_t width) {
  // The width is compared with what is left after the offset, so a huge offset cannot wrap round
  // and pass. With a limit of 0x100 a four-byte field fits at 0xfc and not at 0xfd.
  const uint64_t limit = kov_reloc_section_limit(p.input, p.section);
  return offset <= limit && width <= limit - offset;
}

// ---------------------------------------------------------------------------------------------------------------
// TLS relaxation: the instruction rewrites of a sequence whose model changed

struct tls_words {
  // The same instruction in both data models; get() picks the one that works on registers of
  // pointer width.
  uint32_t lp64;
  uint32_t ilp32;
  uint32_t get() const { return LP64 ? lp64 : ilp32; }
};

constexpr tls_words MOVZ_X0_LSL16 = {0xd2a00000, 0x52a00000};
constexpr tls_words MOVK_X0 = {0xf2800000, 0x72800000};
constexpr tls_words MOVK_X0_LSL16 = {0xf2a00000, 0x72a00000};
constexpr tls_words LDR_X0_LITERAL = {0x58000000, 0x18000000};
constexpr tls_words LDR_X0_X0 = {0xf9400000, 0xb9400000};
constexpr tls_words ADD_X0_X1_X0 = {0x8b000020, 0x0b000020};
constexpr tls_words ADD_X0_X1_HI = {0x91400020, 0x11400020};
constexpr tls_words ADD_X0_X0_LO = {0x91000000, 0x11000000};
constexpr tls_words ADD_X0_X0_TCB = {0x91004000, 0x11002000};
constexpr tls_words DESC_LDR_MASK = {0xffffffe0, 0xbfffffe0};
constexpr uint32_t MRS_X1_TPIDR = 0xd53bd041;
constexpr uint32_t MRS_X0_TPIDR = 0xd53bd040;
constexpr uint32_t MOVZ_X0_LSL32 = 0xd2c00000;
constexpr uint32_t MOVZ_X0_LSL16_LARGE = 0xd2a80000;

// A view of a TLS sequence from one of its relocations. Neighbours are found by their position in
// the relocation array and then checked by type, symbol and distance. word and put do not check
// bounds, so call room or offset_fits for the bytes first.
struct tls_rewrite {
  relocation_pass& p;
  uint32_t k;  // the relocation being relaxed
  elf_reloc_record& r() { return p.relocs[k]; }
  bool has_next(unsigned n) const { return k + n < p.count; }
  elf_reloc_record& next(unsigned n) { return p.relocs[k + n]; }
  // A missing neighbour gives all ones, which matches no real type.
  uint32_t next_type(unsigned n) const { return has_next(n) ? reloc_type(p.relocs[k + n].r_info) : ~0u; }
  bool same_symbol(unsigned n) const {
    return has_next(n) && reloc_symbol(p.relocs[k + n].r_info) == reloc_symbol(p.relocs[k].r_info);
  }
  // The neighbour n places on lies at P + gap, names the same symbol and (when type is not ~0) has that type.
  // A neighbour of a TLS kind must name the same symbol; the call of a sequence names the resolver.
  bool neighbour(unsigned n, uint64_t gap, uint32_t type) const {
    if (!has_next(n) || (type != ~0u && next_type(n) != type)) return false;
    if (type != ~0u && type != R_CALL26 && !same_symbol(n)) return false;
    // All ones as the gap accepts any distance, for sequences whose instructions the compiler may
    // have moved apart.
    return gap == ~uint64_t{0} || p.relocs[k + n].r_offset == p.relocs[k].r_offset + gap;
  }
  bool room(uint64_t bytes) const { return offset_fits(p, p.relocs[k].r_offset, bytes); }
  uint32_t word(uint64_t at) const { return aarch64_read_insn(p.contents + p.relocs[k].r_offset + at); }
  void put(uint64_t at, uint32_t insn) { aarch64_write_insn(p.contents + p.relocs[k].r_offset + at, insn); }
  void put_at(uint64_t offset, uint32_t insn) { aarch64_write_insn(p.contents + offset, insn); }
  // Cancels a neighbour whose instruction has been rewritten. When the main loop gets to it, it
  // finds a relocation that does nothing and leaves the new instruction alone.
  void make_none(unsigned n) { p.relocs[k + n].r_info = 0; }
  // A neighbour that takes over part of the access relocates against the sequence's own symbol.
  void retype(elf_reloc_record& rel, kov_reloc_code code) {
    // The neighbour may have named the resolver, as the call of a sequence does. Taking the symbol
    // from the current relocation makes it refer to the TLS variable.
    rel.r_info = make_info(reloc_symbol(p.relocs[k].r_info), type_of_code(code));
  }
};

// Clears the veneer whose ADRP stands at the given offset. False ends the walk at the first match,
// and the direct loop in cancel_843419_stub reads the same answer.
bool clear_843419_stub(kov_hash_entry* entry, void* data) {
  auto* site = static_cast<std::pair<uint64_t, kov_section*>*>(data);
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(entry);
  if (stub->dest_section != site->second || stub->kind != AARCH64_STUB_ERRATUM_843419 ||
      stub->adrp_site_offset != site->first)
    return true;
  stub->kind = AARCH64_STUB_NONE;
  return false;
}

// The ADRP of a sequence became a MOVZ: its erratum-843419 veneer is not used.
void cancel_843419_stub(relocation_pass& p, uint64_t offset) {
  // Without the ADRP mode no veneers exist, so there is nothing to cancel.
  if ((p.table->erratum_843419_fix & AARCH64_843419_ADRP) == 0) return;
  std::pair<uint64_t, kov_section*> site{offset, p.section};
  if (!erratum_sites_ready(p.table)) {
    kov_hash_walk(&p.table->stub_table, clear_843419_stub, &site);
    return;
  }
  // The first stub of the site in the table's walk order, as a walk would stop at it.
  for (aarch64_stub_entry* stub : erratum_stubs_of(p.table, p.section))
    if (!clear_843419_stub(&stub->root, &site)) return;
}

// Rewrites the instructions of one relaxed sequence. Every check on the neighbouring relocations and on the room
// the rewrite needs is made before anything is written: a sequence that fails one is left as it was, and the link
// fails, since the scan sized the GOT for the relaxed model.
kov_reloc_status tls_relax(relocation_pass& p, uint32_t k, kov_reloc_code before, bool global, bool* relaxed) {
  // The status tells the caller what is left to do. CONTINUE means the new instruction still has a
  // field for the relaxed code to fill, and OK means it is complete. refuse clears *relaxed, which
  // relocate_section turns into an error.
  tls_rewrite w{p, k};
  *relaxed = true;
  const uint64_t P = w.r().r_offset;
  // Keeps the destination register of the original instruction, since an initial-exec sequence may
  // use another one than X0.
  auto keep_rd = [&](uint32_t insn) { return (w.word(0) & 0x1f) | insn; };
  auto refuse = [&] {
    *relaxed = false;
    return RELOC_STATUS_CONTINUE;
  };
  switch (before) {
    case KOV_RELOC_AARCH64_TLSGD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSDESC_ADR_PAGE21:
      // Initial-exec needs the same ADRP, now aimed at another GOT word, so changing the
      // relocation is enough.
      if (global) return RELOC_STATUS_CONTINUE;
      if (!w.room(4)) return refuse();
      w.put(0, MOVZ_X0_LSL16.get());
      cancel_843419_stub(p, P);
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21:
      if (global) return RELOC_STATUS_CONTINUE;
      if (!w.room(4)) return refuse();
      // The offset goes to the register the ADRP wrote, because the load that follows, and is
      // rewritten too, uses that one.
      w.put(0, keep_rd(MOVZ_X0_LSL16.get()));
      cancel_843419_stub(p, P);
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSGD_ADR_PREL21:
      // The rewrite takes three instructions: this one, the call after it and the word after the
      // call. The call's relocation must be the next entry, 4 bytes on, or the rewrite would
      // overwrite something else.
      if (!w.room(12) || !w.neighbour(1, 4, ~0u)) return refuse();
      if (global) {
        // The call is gone, so its relocation must not be applied to the instruction now in its
        // place.
        w.make_none(1);
        w.put(0, LDR_X0_LITERAL.get());
        w.put(4, MRS_X1_TPIDR);
        w.put(8, ADD_X0_X1_X0.get());
      } else {
        w.put(0, MRS_X1_TPIDR);
        w.put(4, ADD_X0_X1_HI.get());
        w.put(8, ADD_X0_X0_LO.get());
        w.retype(w.next(1), KOV_RELOC_AARCH64_TLSLE_ADD_TPREL_LO12_NC);
        // The thread pointer read takes the first word, which pushes both parts of the offset
        // down. The high part is now placed at P + 4 by this relocation and the low part at P + 8
        // by the one that belonged to the call. The main loop reads the offset only after the
        // rewrite.
        w.next(1).r_offset = P + 8;
        w.r().r_offset = P + 4;
      }
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSGD_ADD_LO12_NC:
      if (global) {
        if (!w.room(4) || !w.neighbour(1, ~uint64_t{0}, R_CALL26)) return refuse();
        // Here the call need not follow directly, so its own offset is used, and both the call and
        // the word after it must lie within the section.
        const uint64_t call = w.next(1).r_offset;
        if (!offset_fits(p, call, 8)) return refuse();
        w.make_none(1);
        w.put(0, LDR_X0_X0.get());
        w.put_at(call, MRS_X1_TPIDR);
        w.put_at(call + 4, ADD_X0_X1_X0.get());
      } else {
        // The local form writes three words in a row, so the call must stand right after the ADD.
        if (!w.room(12) || !w.neighbour(1, 4, ~0u)) return refuse();
        w.make_none(1);
        w.put(0, MOVK_X0.get());
        w.put(4, MRS_X1_TPIDR);
        w.put(8, ADD_X0_X1_X0.get());
      }
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSGD_MOVW_G1:
      if (!LP64) return RELOC_STATUS_CONTINUE;
      // The large-model sequence: a second MOVW relocation and a call 12 bytes on. The five words
      // rewritten end at P + 20, which is the room asked for.
      if (!w.room(20) || !w.neighbour(1, ~uint64_t{0}, R_TLSGD_MOVW_G0_NC) || !w.neighbour(2, 12, R_CALL26))
        return refuse();
      if (global) {
        w.make_none(2);
        // X0 comes to hold the GOT-relative offset of the initial-exec entry, and the ADD at P+8 added the GOT
        // base to it: load the thread-pointer offset from the entry instead, LDR X0, [Xbase, X0].
        const uint32_t add = w.word(8);
        // Either operand of the ADD may be the GOT base. The other is X0 with the offset, so the
        // one that is not register 0 is taken as the base.
        const uint32_t rn = (add >> 5) & 0x1f, rm = (add >> 16) & 0x1f;
        const uint32_t base = rn == 0 ? rm : rn;
        w.put(0, MOVZ_X0_LSL16_LARGE);
        w.put(8, 0xf8606800 | base << 5);
        w.put(12, MRS_X1_TPIDR);
        w.put(16, ADD_X0_X1_X0.get());
      } else {
        // Three 16-bit pieces now build the offset, one relocation each. The call's relocation is
        // moved to P + 8 for the lowest piece, while the other two stay where they were.
        w.retype(w.next(2), KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0_NC);
        w.next(2).r_offset = P + 8;
        w.put(0, MOVZ_X0_LSL32);
        w.put(4, MOVK_X0_LSL16.get());
        w.put(8, MOVK_X0.get());
        w.put(12, MRS_X1_TPIDR);
        w.put(16, ADD_X0_X1_X0.get());
      }
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC:
    case KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC:
      if (global) return RELOC_STATUS_CONTINUE;
      if (!w.room(4)) return refuse();
      w.put(0, keep_rd(MOVK_X0.get()));
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSLD_ADR_PAGE21:
      if (global) return RELOC_STATUS_CONTINUE;
      if (!w.room(4)) return refuse();
      // The page address is not needed any more; reading the thread pointer completes the
      // instruction, so there is nothing to relocate.
      w.put(0, MRS_X0_TPIDR);
      return RELOC_STATUS_OK;
    case KOV_RELOC_AARCH64_TLSLD_ADR_PREL21:
    case KOV_RELOC_AARCH64_TLSLD_ADD_LO12_NC:
      if (global) return RELOC_STATUS_CONTINUE;
      if (!w.room(8) || !w.neighbour(1, 4, R_CALL26)) return refuse();
      w.make_none(1);
      // In the short form this word must fetch the thread pointer itself. In the page form the
      // ADRP before it has already done so, and just the control block's size is added and the
      // call made a NOP.
      if (before == KOV_RELOC_AARCH64_TLSLD_ADR_PREL21) {
        w.put(0, MRS_X0_TPIDR);
        w.put(4, ADD_X0_X0_TCB.get());
      } else {
        w.put(0, ADD_X0_X0_TCB.get());
        w.put(4, NOP);
      }
      return RELOC_STATUS_OK;
    case KOV_RELOC_AARCH64_TLSDESC_LD_PREL19:
      if (!w.room(12) || !w.neighbour(1, ~uint64_t{0}, R_TLSDESC_ADR_PREL21) ||
          !w.neighbour(2, ~uint64_t{0}, R_TLSDESC_CALL))
        return refuse();
      if (global) {
        // Both later relocations of the sequence are settled here: one literal load fetches the
        // offset, and the instructions they belonged to become NOPs.
        w.make_none(1);
        w.make_none(2);
        w.put(0, LDR_X0_LITERAL.get());
        w.put(4, NOP);
        w.put(8, NOP);
      } else {
        w.retype(w.next(1), KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0_NC);
        w.make_none(2);
        w.put(0, MOVZ_X0_LSL16.get());
        w.put(4, MOVK_X0.get());
        w.put(8, NOP);
      }
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSDESC_ADR_PREL21:
      if (!global) assertion(__LINE__);
      return RELOC_STATUS_OK;
    case KOV_RELOC_AARCH64_TLSDESC_LD64_LO12:
    case KOV_RELOC_AARCH64_TLSDESC_LD32_LO12_NC:
    case KOV_RELOC_AARCH64_TLSDESC_LDR:
      if (!w.room(4)) return refuse();
      // For a global symbol the load stays but must deliver to X0, where the result of the
      // descriptor call was expected, so the register field is cleared. For a local one it becomes
      // the MOVK with the low piece.
      w.put(0, global ? w.word(0) & DESC_LDR_MASK.get() : MOVK_X0.get());
      return before == KOV_RELOC_AARCH64_TLSDESC_LDR && global ? RELOC_STATUS_OK : RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSDESC_ADD_LO12:
    case KOV_RELOC_AARCH64_TLSDESC_ADD:
    case KOV_RELOC_AARCH64_TLSDESC_CALL:
      if (!w.room(4)) return refuse();
      // The work is done by other instructions of the sequence, and a NOP keeps the code's length.
      w.put(0, NOP);
      return RELOC_STATUS_OK;
    case KOV_RELOC_AARCH64_TLSDESC_OFF_G1:
      if (!w.room(4)) return refuse();
      // The 32-bit MOVZ cannot place bits 32-47; W0 starts from zero and the G2 relocation that follows fills it.
      w.put(0, global ? keep_rd(MOVZ_X0_LSL16.get()) : (LP64 ? MOVZ_X0_LSL32 : 0x52800000));
      return RELOC_STATUS_CONTINUE;
    case KOV_RELOC_AARCH64_TLSDESC_OFF_G0_NC:
      if (global) return RELOC_STATUS_CONTINUE;
      if (!w.room(4)) return refuse();
      w.put(0, MOVK_X0_LSL16.get());
      return RELOC_STATUS_CONTINUE;
    default: return RELOC_STATUS_CONTINUE;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Resolving a relocation's symbol

bool is_tls_code(kov_reloc_code c) {
  return is_code(c, KOV_RELOC_AARCH64_TLSGD_ADR_PAGE21, KOV_RELOC_AARCH64_TLSDESC_CALL) ||
         is_code(c, KOV_RELOC_AARCH64_TLS_DTPMOD, KOV_RELOC_AARCH64_TLSDESC);
}

bool is_debugging(const kov_section* s) { return (s->flags & KOV_SEC_DEBUGGING) != 0; }

// Fills the symbol record; false for a relocation whose symbol index names no symbol.
bool resolve_symbol(relocation_pass& p, elf_reloc_record& r, elf_symbol_record* locals,
                    kov_section** local_sections, uint32_t type, symbol_ref* out) {
  const uint64_t index = reloc_symbol(r.r_info);
  const uint64_t local_count = local_symbol_count(p.input);
  // The subtraction is guarded so that a table with fewer symbols than locals cannot give a huge
  // count of globals.
  const uint64_t global_count = symbol_count(p.input) > local_count ? symbol_count(p.input) - local_count : 0;
  out->index = index;
  if (index < local_count) {
    if (locals == nullptr) return false;
    const elf_symbol_record& sym = locals[index];
    out->local = &sym;
    out->section = local_sections != nullptr ? local_sections[index] : nullptr;
    const bool undefined = sym.st_shndx == elf::SHN_UNDEF;
    // An undefined local symbol has no value to offer. Treating it like an undefined weak one lets
    // the calculation go on with zero after the report below.
    out->weak_undefined = undefined;
    out->name = elf_symbol_name_of(p.input, &elf_data(p.input)->symtab_header, &sym, out->section);
    // A section symbol usually has no name of its own, so messages fall back on the section's.
    if (out->name == nullptr || out->name[0] == '\0')
      out->name = out->section != nullptr && out->section->name != nullptr ? out->section->name : "";
    if (type != R_NONE && type != R_NULL && undefined && elf::st_bind(sym.st_info) != elf::STB_WEAK)
      p.info->callbacks->on_undefined_symbol(p.info, out->name, p.input, p.section, r.r_offset, true);
    if (out->section != nullptr && !kov_is_undefined_section(out->section)) {
      // A section symbol into merged contents has its addend moved to where the bytes went.
      out->value = elf_local_symbol_reloc_value(p.output, &sym, &out->section, &r);
    } else {
      out->value = sym.st_shndx == elf::SHN_ABS ? sym.st_value : 0;
    }
    if (!elf_output_is_relocatable(p.info) && elf::st_type(sym.st_info) == elf::STT_ZUL_IFUNC) {
      // Only relocations the scan saw have an entry (those of allocated sections); any other refers to the
      // resolver as the plain local symbol it is.
      if (elf_link_entry* e = AARCH64_NN(local_ifunc_entry)(p.info, p.input, &r, false); e != nullptr) {
        e->base.u.defined.value = sym.st_value;
        e->base.u.defined.section = out->section;
        // With both fields set, the indirect function takes its own path in relocation_step::run,
        // and the code that follows still sees a local symbol.
        out->h = e;
      }
    }
    return true;
  }
  // The index past the locals names a global entry of the input: one beyond them names nothing.
  elf_link_entry* h = elf_reloc_global_entry(p.info, p.input, p.section, index, local_count, local_count + global_count);
  if (h == nullptr) return false;
  out->h = h;
  out->name = elf_entry_name(h);
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    out->section = s;
    // Absolute symbols keep their value as it is. A section without an output place leaves the
    // value at zero and marks the symbol unresolved, and whether that is an error depends on the
    // relocation.
    if (s != nullptr && kov_is_absolute_section(s)) out->value = h->base.u.defined.value;
    else if (s != nullptr && s->output_section != nullptr) out->value = h->base.u.defined.value + output_address(s);
    else out->unresolved = true;
  } else if (h->base.state == LINK_SYM_UNDEFINED_WEAK) {
    out->weak_undefined = true;
  } else if (h->base.state == LINK_SYM_UNDEFINED && !elf_output_is_relocatable(p.info)) {
    // A link may let a reference stand for the loader to resolve; one of hidden or protected visibility must be
    // resolved here whatever the setting.
    const bool let_stand = p.info->unresolved_syms_in_objects == KOV_UNRESOLVED_IGNORE;
    const bool default_visibility = elf_entry_visibility(h) == elf::STV_DEFAULT;
    if (!let_stand || !default_visibility) {
      // Hidden and protected symbols are errors whatever the settings. For the rest the user can
      // choose a warning.
      const bool error = (!let_stand && !p.info->warn_unresolved_syms) || !default_visibility;
      p.info->callbacks->on_undefined_symbol(p.info, out->name, p.input, p.section, r.r_offset, error);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// GOT entries written by relocations

bool append_got_rela(relocation_pass& p, uint64_t offset, uint64_t symbol, uint32_t type, uint64_t addend) {
  if (p.t->got_reloc_section == nullptr) {
    assertion(__LINE__);
    return false;
  }
  return append_rela(p.output, p.t->got_reloc_section, offset, symbol, type, addend);
}

// Address of a GOT word within the contents, or null if it does not fit completely. The comparison
// subtracts first, so a large offset cannot wrap round. Callers decide whether null is an error.
uint8_t* got_slot(relocation_pass&, kov_section* got, uint64_t offset) {
  if (got == nullptr || got->contents == nullptr || offset > got->size || GOT_ENTRY_SIZE > got->size - offset)
    return nullptr;
  return got->contents + offset;
}

uint64_t got_entry_address(relocation_pass& p, elf_link_entry* h, uint64_t value, bool* unresolved) {
  if (h->got == -1) {
    assertion(__LINE__);
    return static_cast<uint64_t>(-1);
  }
  const bool pic = elf_output_is_pic(p.info);
  // Says whether finish_dynamic_symbol will give the word a relocation against the symbol. If so,
  // the word is left to it. If not, the address is known now and is stored here.
  const bool dynamic_reloc =
      p.t->dynamic_sections_made &&
      (pic ? ((h->dynamic_index != -1 || h->forced_local) && !elf_symbol_binds_locally(h, p.info, false))
           : (!h->forced_local && h->dynamic_index != -1)) &&
      !(elf_entry_visibility(h) != elf::STV_DEFAULT && undefined_weak(h));
  const uint64_t offset = static_cast<uint64_t>(h->got) & ~uint64_t{1};
  if (!dynamic_reloc) {
    // The low bit of the offset remembers that the word has been stored. An offset of 0x18 becomes
    // 0x19 after the first relocation, and later ones just mask it. finish_got_entry reads the
    // same bit.
    if ((h->got & 1) == 0) {
      if (uint8_t* slot = got_slot(p, p.t->got_section, offset)) put_got_word(p.output, slot, value);
      h->got |= 1;
    }
  } else {
    *unresolved = false;
  }
  return output_address(p.t->got_section) + offset;
}

// The relocations that address their GOT entry relative to the GOT base take that base as the addend.
bool got_base_addend(kov_reloc_code c) {
  return c == KOV_RELOC_AARCH64_MOVW_GOTOFF_G0_NC || c == KOV_RELOC_AARCH64_MOVW_GOTOFF_G1 ||
         c == KOV_RELOC_AARCH64_LD64_GOTOFF_LO15 || c == KOV_RELOC_AARCH64_LD32_GOTPAGE_LO14 ||
         c == KOV_RELOC_AARCH64_LD64_GOTPAGE_LO15;
}

uint64_t local_tls_offset(aarch64_local_symbol* l, bool descriptor) {
  return descriptor ? l->tlsdesc_got_offset : l->got_offset;
}

// The GOT words a relocation reaches must be ones the scan reserved for its symbol, of the kind the relocation
// uses: a relocation of a section the scan does not look at may name a symbol without them, or with words of
// another kind, and would otherwise read or write other symbols' words.
bool got_entry_reserved(relocation_pass& p, const symbol_ref& sym, kov_reloc_code code) {
  const uint32_t kind = got_kind_of_code(code);
  const bool descriptor = kind == AARCH64_GOT_TLSDESC_GD;
  uint64_t offset;
  uint32_t reserved;
  if (sym.local == nullptr && sym.h != nullptr) {
    offset = descriptor ? aarch64_entry(sym.h)->tlsdesc_got_offset : static_cast<uint64_t>(sym.h->got);
    reserved = aarch64_entry(sym.h)->got_kind;
  } else {
    aarch64_local_symbol* locals = local_records(p.input);
    if (locals == nullptr || sym.index >= local_symbol_count(p.input)) return false;
    offset = descriptor ? locals[sym.index].tlsdesc_got_offset : locals[sym.index].got_offset;
    reserved = locals[sym.index].got_kind;
  }
  // Minus one means no words, and minus two means that the symbol has descriptor words only. The
  // kind must match too, since one symbol may have words for some kinds of access and not for
  // others.
  return p.t->got_section != nullptr && offset != static_cast<uint64_t>(-1) && offset != static_cast<uint64_t>(-2) &&
         (reserved & kind) != 0;
}

void report_no_got_entry(relocation_pass& p, const elf_reloc_record& r, const kov_howto* howto, const symbol_ref& sym) {
  kov_report_error("%pB(%pA+%#llx): no GOT entry was reserved for %s against `%s'", p.input, p.section,
                   static_cast<unsigned long long>(r.r_offset), howto->name, sym.name);
  kov_set_error(KOV_ERR_BAD_VALUE);
}

// The TLS GOT words of a relocation's symbol, written once with their dynamic relocations; false (reported) when
// the words the relocation needs were not reserved.
bool fill_tls_got(relocation_pass& p, const elf_reloc_record& r, const kov_howto* howto, kov_reloc_code code,
                  const symbol_ref& sym) {
  // Runs after the relocation has been applied, with the code that relaxation left. The words
  // stored therefore belong to the relaxed model, and a local-exec access stores none.
  const uint32_t kind = got_kind_of_code(code);
  if (kind != AARCH64_GOT_TLS_GD && kind != AARCH64_GOT_TLS_IE && kind != AARCH64_GOT_TLSDESC_GD) return true;
  if (code == KOV_RELOC_AARCH64_TLSDESC_LDR || code == KOV_RELOC_AARCH64_TLSDESC_ADD ||
      code == KOV_RELOC_AARCH64_TLSDESC_CALL)
    return true;
  if (code == (LP64 ? KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC : KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC) ||
      code == (LP64 ? KOV_RELOC_AARCH64_TLSDESC_LD32_LO12_NC : KOV_RELOC_AARCH64_TLSDESC_LD64_LO12))
    return true;
  // The relocation's step has reported a missing entry already.
  if (!got_entry_reserved(p, sym, code)) return true;
  auto missing = [&] {
    report_no_got_entry(p, r, howto, sym);
    return false;
  };
  elf_link_entry* h = sym.h != nullptr && sym.local == nullptr ? sym.h : nullptr;
  aarch64_local_symbol* locals = h == nullptr ? local_records(p.input) : nullptr;
  const bool descriptor = kind == AARCH64_GOT_TLSDESC_GD;
  // Points at the field that holds the offset, whether for a global or a local symbol and for
  // either table. Its low bit is the mark for words already stored, so the rest of the function is
  // the same in all four cases.
  uint64_t* mark = h != nullptr ? (descriptor ? &aarch64_entry(h)->tlsdesc_got_offset
                                              : reinterpret_cast<uint64_t*>(&h->got))
                                : (descriptor ? &locals[sym.index].tlsdesc_got_offset : &locals[sym.index].got_offset);
  if ((*mark & 1) != 0) return true;
  const uint64_t off = *mark & ~uint64_t{1};
  // Zero stands for no dynamic symbol: the loader then takes this module, and the offset within
  // the block is supplied from here.
  const uint64_t indx = h != nullptr && h->dynamic_index != -1 ? static_cast<uint64_t>(h->dynamic_index) : 0;
  const uint64_t tprel = sym.value - tls_base(p.t);
  const bool executable = elf_output_is_executable(p.info);
  // An executable is module 1 and its TLS block has a fixed place, so its own variables need no
  // help from the loader. Undefined weak symbols with restricted visibility need none either.
  const bool needed = (!executable || indx != 0) &&
                      (h == nullptr || elf_entry_visibility(h) == elf::STV_DEFAULT || !undefined_weak(h));
  const uint64_t got = output_address(p.t->got_section);
  if (kind == AARCH64_GOT_TLS_GD) {
    uint8_t* first = got_slot(p, p.t->got_section, off);
    uint8_t* second = got_slot(p, p.t->got_section, off + GOT_ENTRY_SIZE);
    if (first == nullptr || second == nullptr) return missing();
    const bool local_dynamic = code == KOV_RELOC_AARCH64_TLSLD_ADD_LO12_NC || code == KOV_RELOC_AARCH64_TLSLD_ADR_PAGE21 ||
                               code == KOV_RELOC_AARCH64_TLSLD_ADR_PREL21;
    if (needed) {
      append_got_rela(p, got + off, indx, R_TLS_DTPMOD, 0);
      // A local-dynamic sequence asks just for the start of the module's block, and the offset of
      // each variable is added by the code.
      if (local_dynamic) {
        put_got_word(p.output, second, 0);
      } else if (indx == 0) {
        // The variable lives in this module, so its offset in the block is known and the second
        // relocation can be spared.
        put_got_word(p.output, second, tprel);
      } else {
        append_got_rela(p, got + off + GOT_ENTRY_SIZE, indx, R_TLS_DTPREL, 0);
        put_got_word(p.output, second, 0);
      }
    } else {
      // In an executable both words are final at link time: the module number 1 and the offset in
      // the block.
      put_got_word(p.output, first, 1);
      put_got_word(p.output, second, tprel);
    }
  } else if (kind == AARCH64_GOT_TLS_IE) {
    uint8_t* slot = got_slot(p, p.t->got_section, off);
    if (slot == nullptr) return missing();
    if (needed) {
      // For a variable of this module the addend gives the offset in its block, and the loader
      // adds the block's distance from the thread pointer.
      const uint64_t addend = indx == 0 ? tprel : 0;
      append_got_rela(p, got + off, indx, R_TLS_TPREL, addend);
      put_got_word(p.output, slot, addend);
    } else {
      // Complete at link time. In LP64 with a block alignment of 16, a variable 0x20 bytes into
      // the block gets 0x20 + 0x10 = 0x30 as its distance from the thread pointer.
      put_got_word(p.output, slot, tprel + tls_bias(p.t));
    }
  } else {
    const bool desc_needed = h == nullptr || elf_entry_visibility(h) == elf::STV_DEFAULT || !undefined_weak(h);
    if (desc_needed) {
      kov_section* gotplt = p.t->got_plt_section;
      // Completes the offset that reserve_tls_words stored without the jump slots, now that their
      // number is final.
      const uint64_t at = p.table->gotplt_jump_table_size + off;
      uint8_t* first = got_slot(p, gotplt, at);
      uint8_t* second = got_slot(p, gotplt, at + GOT_ENTRY_SIZE);
      if (first == nullptr || second == nullptr || p.t->plt_reloc_section == nullptr) return missing();
      append_rela(p.output, p.t->plt_reloc_section, output_address(gotplt) + at, indx, R_TLSDESC,
                  indx == 0 ? tprel : 0);
      // The loader fills in both words, a resolver and its argument, when it processes the
      // relocation.
      put_got_word(p.output, first, 0);
      put_got_word(p.output, second, 0);
    }
  }
  *mark |= 1;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The per-relocation step

struct step_result {
  kov_reloc_status status = RELOC_STATUS_OK;
  uint64_t value = 0;  // the computed value, carried to the next relocation at the same place
};

struct relocation_step {
  relocation_pass& p;
  const elf_reloc_record& r;
  kov_reloc_code code;
  const kov_howto* howto;
  symbol_ref& sym;
  uint64_t addend;
  // Set when another relocation follows at the same place. The value is then handed on as part of
  // that one's addend, and nothing is written for this one.
  bool save_addend;

  uint64_t place() const { return output_address(p.section) + r.r_offset; }

  step_result compute_and_place(uint64_t value, uint64_t a) {
    step_result out;
    out.value = aarch64_compute_reloc_value(p.input, code, place(), value, a, sym.weak_undefined);
    // Returns before the range check, because no bytes are touched while the value is only passed
    // on.
    if (save_addend) return out;
    const unsigned width = kov_get_reloc_size(howto);
    if (!offset_fits(p, r.r_offset, width)) {
      out.status = RELOC_STATUS_OUT_OF_RANGE;
      return out;
    }
    out.status = aarch64_place_reloc_value(p.input, p.contents + r.r_offset, code, howto, static_cast<int64_t>(out.value));
    return out;
  }

  step_result fail(kov_reloc_status status) {
    step_result out;
    out.status = status;
    return out;
  }

  step_result not_supported_error() {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return fail(RELOC_STATUS_NOT_SUPPORTED);
  }

  step_result no_got_entry() {
    report_no_got_entry(p, r, howto, sym);
    return fail(RELOC_STATUS_NOT_SUPPORTED);
  }

  // The entry lies in the PLT that finish_plt_entry will fill, so the same rule picks the normal
  // one or the one for indirect functions.
  uint64_t plt_address(elf_link_entry* h) const {
    kov_section* plt = p.t->plt_section != nullptr ? p.t->plt_section : p.t->ifunc_plt_section;
    return output_address(plt) + static_cast<uint64_t>(h->plt);
  }

  step_result indirect_function(elf_link_entry* h, bool* handled);
  step_result pointer_data();
  step_result branch26();
  step_result got_access();
  step_result run();
};

// Handles references to an indirect function of this output, where the address to use is that of
// its PLT entry. *handled set to false sends the relocation back to run for the ordinary
// treatment, in one case with the PLT entry as the symbol's value.
step_result relocation_step::indirect_function(elf_link_entry* h, bool* handled) {
  *handled = true;
  // Unallocated sections are not seen by the scan, so no entry was made on their account. Notes
  // are relocated against the symbol itself, debugging sections are left as they are, and the rest
  // is an error.
  if ((p.section->flags & KOV_SEC_ALLOC) == 0) {
    if (elf_section_data(p.section)->header.sh_type == elf::SHT_NOTE) {
      *handled = false;
      return {};
    }
    if (is_debugging(p.section)) return {};
    kov_report_error("%pB(%pA+%#llx): unresolvable %s relocation against symbol `%s'", p.input, p.section,
                     static_cast<unsigned long long>(r.r_offset), howto->name, sym.name);
    return not_supported_error();
  }
  if (h->plt == -1) {
    kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' isn't handled by %s", p.input, howto->name,
                     sym.name, FINAL_LINK_RELOCATE);
    return not_supported_error();
  }
  const uint64_t plt = plt_address(h);
  if (is_pointer_data(code)) {
    // A pointer into the middle of a function found at run time cannot be expressed by the
    // relocations used here.
    if (addend != 0) {
      kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' has non-zero addend: %lld", p.input,
                       howto->name, sym.name, static_cast<long long>(addend));
      return not_supported_error();
    }
    if (elf_output_is_pic(p.info) && h->non_got_reference) {
      uint64_t offset = elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset);
      if (offset == static_cast<uint64_t>(-1) || offset == static_cast<uint64_t>(-2)) return fail(RELOC_STATUS_NOT_SUPPORTED);
      offset += output_address(p.section);
      // Inside an executable, or for a symbol the loader does not know, the loader is asked to run
      // the resolver. Otherwise the pointer is bound by name like any other symbol.
      const bool irelative = h->dynamic_index == -1 || h->forced_local || elf_output_is_executable(p.info);
      if (!append_rela(p.output, p.t->ifunc_reloc_section, offset, irelative ? 0 : h->dynamic_index,
                       irelative ? R_IRELATIVE : type_of_code(POINTER_CODE), irelative ? entry_address(h) : 0))
        return fail(RELOC_STATUS_NOT_SUPPORTED);
      return {};
    }
    return compute_and_place(plt, addend);
  }
  if (code == KOV_RELOC_AARCH64_JUMP26 || code == KOV_RELOC_AARCH64_CALL26) return compute_and_place(plt, addend);
  if (code == KOV_RELOC_AARCH64_ADR_HI21_PCREL || code == KOV_RELOC_AARCH64_ADD_LO12) {
    // Code that builds the address with an ADRP pair should get the PLT entry, so the value is
    // replaced and run does the usual calculation.
    sym.value = plt;
    *handled = false;
    return {};
  }
  if (got_kind_of_code(code) == AARCH64_GOT_NORMAL) {
    // Relocations of sections the scan did not look at may ask for a GOT the link does not have.
    if (p.t->got_section == nullptr) return fail(RELOC_STATUS_NOT_SUPPORTED);
    uint64_t value;
    // Without a GOT word of its own the function uses the slot of its PLT entry. With a 32-byte
    // header and 16-byte entries, PLT offset 64 gives index 2 + 3 = 5, at byte 40 in LP64; the
    // separate PLT has neither a header nor reserved words.
    if (h->got == -1) {
      const bool in_plt = p.t->plt_section != nullptr;
      kov_section* gotplt = in_plt ? p.t->got_plt_section : p.t->ifunc_got_plt_section;
      const uint64_t index = in_plt ? (static_cast<uint64_t>(h->plt) - p.table->plt0_size) / p.table->plt_slot_size + 3
                                    : static_cast<uint64_t>(h->plt) / p.table->plt_slot_size;
      const uint64_t offset = index * GOT_ENTRY_SIZE;
      if (h->dynamic_index == -1 || h->forced_local || p.info->symbolic)
        if (uint8_t* slot = got_slot(p, gotplt, offset)) put_got_word(p.output, slot, plt);
      value = output_address(gotplt) + offset;
    } else {
      value = got_entry_address(p, h, sym.value, &sym.unresolved);
    }
    return compute_and_place(value, got_base_addend(code) ? output_address(p.t->got_section) : 0);
  }
  kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' isn't handled by %s", p.input, howto->name,
                   sym.name, FINAL_LINK_RELOCATE);
  return not_supported_error();
}

// Relocates a pointer in data: either the address is final and is stored, or the loader gets a
// dynamic relocation. The choice has to agree with what the scan and allocate_dynrelocs counted,
// because append_rela refuses records beyond the reserved space.
step_result relocation_step::pointer_data() {
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  const bool pic = elf_output_is_pic(p.info) || p.t->relocatable_executable;
  const bool allocated = (p.section->flags & KOV_SEC_ALLOC) != 0;
  bool dynamic;
  if (pic) {
    dynamic = allocated && (h == nullptr || (elf_entry_visibility(h) == elf::STV_DEFAULT && !weak_resolves_to_zero(p.info, h)) ||
                            !undefined_weak(h));
  } else {
    // In a fixed executable only symbols that come from outside stay with the loader, and only if
    // they were not given a copy or a PLT address here.
    dynamic = h != nullptr && allocated && h->dynamic_index != -1 && !h->non_got_reference &&
              ((h->defined_by_shared && !h->defined_by_object) || elf_entry_is_undefined(h));
  }
  // The full-width kind computes S alone: its addend is added here.
  if (!dynamic) return compute_and_place(sym.value + addend, 0);
  sym.unresolved = false;
  uint64_t offset = elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset);
  // The offset can be a marker instead: -1 or -2 says the bytes at this place need no relocation
  // at load time, and with -2 the field is still filled at link time.
  bool skip = offset == static_cast<uint64_t>(-1) || offset == static_cast<uint64_t>(-2);
  bool apply = offset == static_cast<uint64_t>(-2);
  if (h != nullptr && elf_entry_is_defined(h) && kov_is_absolute_section(h->base.u.defined.section) &&
      !h->base.absolute_to_relative && (h->forced_local || h->dynamic_index == -1)) {
    // An absolute number does not move with the output, so it is stored now and the loader is not
    // asked to add the load offset.
    skip = true;
    apply = true;
  }
  // Starts as a record of zeros, which does nothing. If the relocation is skipped, this empty
  // record is still appended, so the space reserved for it is filled in a defined way.
  elf_reloc_record out{};
  if (!skip) {
    out.r_offset = offset + output_address(p.section);
    // The loader looks the symbol up by name where another module may supply it, or where an
    // executable refers to a library. A symbol bound inside the output needs only the load offset
    // added.
    if (h != nullptr && h->dynamic_index != -1 &&
        (!elf_output_is_pic(p.info) || (elf_output_is_shared(p.info) && !elf_symbolic_binding_applies(h, p.info)) ||
         !h->defined_by_object)) {
      out.r_info = make_info(static_cast<uint64_t>(h->dynamic_index), reloc_type(r.r_info));
      out.r_addend = static_cast<int64_t>(addend);
    } else {
      out.r_info = make_info(0, R_RELATIVE);
      out.r_addend = static_cast<int64_t>(addend + sym.value);
      // The addend already holds the full address. Storing it in the field too is optional for
      // these records, and the driver's setting decides it.
      apply = !p.table->skip_dynamic_reloc_apply;
    }
  }
  kov_section* relocs = elf_section_data(p.section)->dynamic_reloc_section;
  if (relocs == nullptr || relocs->contents == nullptr) return fail(RELOC_STATUS_NOT_SUPPORTED);
  if (!append_rela(p.output, relocs, out.r_offset, reloc_symbol(out.r_info), reloc_type(out.r_info),
                   static_cast<uint64_t>(out.r_addend)))
    return fail(RELOC_STATUS_NOT_SUPPORTED);
  if (!apply) return {};
  if (!offset_fits(p, r.r_offset, kov_get_reloc_size(howto))) return fail(RELOC_STATUS_OUT_OF_RANGE);
  step_result res;
  res.status = kov_link_apply_relocation(howto, p.input, p.section, p.contents, r.r_offset, sym.value, addend);
  return res;
}

step_result relocation_step::branch26() {
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  uint64_t target, a = addend;
  if (p.t->plt_section != nullptr && h != nullptr && h->plt != -1) {
    // The call's addend moves from the PLT entry as it would have from the function.
    target = output_address(p.t->plt_section) + static_cast<uint64_t>(h->plt);
  } else if (sym.weak_undefined) {
    // A call to a weak function that does not exist becomes a NOP, so execution goes on with the
    // next instruction. The field is checked first because the instruction is written here
    // directly.
    if (!offset_fits(p, r.r_offset, 4)) return fail(RELOC_STATUS_OUT_OF_RANGE);
    aarch64_write_insn(p.contents + r.r_offset, NOP);
    return {};
  } else {
    target = sym.value;
  }
  // The stub is looked up with the same group, symbol and addend that add_branch_stubs used for
  // its name. If none is found the target stays as it was, and the overflow is reported when the
  // field is placed.
  if (!within_branch_reach(static_cast<int64_t>(target + a - place())) && (p.section->flags & KOV_SEC_CODE) != 0) {
    aarch64_stub_group* g = group_of(p.table, p.section);
    aarch64_stub_entry* stub = nullptr;
    if (g != nullptr && g->link_section != nullptr) {
      elf_aarch64_link_entry* eh = h != nullptr ? aarch64_entry(h) : nullptr;
      // The last stub found is kept on the symbol to save building the name again. It is used only
      // for the same symbol from the same group, since another group has its own stub within
      // reach.
      if (eh != nullptr && eh->last_stub_found != nullptr && eh->last_stub_found->symbol == eh &&
          eh->last_stub_found->group_section == g->link_section) {
        stub = eh->last_stub_found;
      } else {
        elf_heap_ptr<char> name(stub_name(g->link_section, sym.section, h, r));
        if (name != nullptr) stub = find_stub(p.table, name.get());
        if (eh != nullptr) eh->last_stub_found = stub;
      }
    }
    if (stub != nullptr && placed_in(stub->stub_section, p.output)) {
      target = output_address(stub->stub_section) + stub->stub_position;
      // The addend is already part of the stub's destination. Adding it again would jump into the
      // middle of a stub.
      a = 0;
    }
  }
  sym.unresolved = false;
  return compute_and_place(target, a);
}

step_result relocation_step::got_access() {
  // A relocation from a section that the scan did not look at can come here in a link without a
  // GOT.
  if (p.t->got_section == nullptr) return fail(RELOC_STATUS_NOT_SUPPORTED);
  if (!got_entry_reserved(p, sym, code)) return no_got_entry();
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  uint64_t entry;
  if (h != nullptr) {
    // Read before the call below, which sets the mark. In position-independent output the relative
    // relocation must be added once, together with the first store.
    const bool written = (h->got & 1) != 0;
    entry = got_entry_address(p, h, sym.value, &sym.unresolved);
    if (elf_output_is_pic(p.info) && h->dynamic_index == -1 && !h->forced_local && !undefined_weak(h) && !written &&
        h->got != -1)
      append_got_rela(p, entry, 0, R_RELATIVE, sym.value);
  } else {
    aarch64_local_symbol* locals = local_records(p.input);
    if (locals == nullptr || sym.index >= local_symbol_count(p.input)) {
      kov_report_error("%pB: local symbol descriptor table be NULL when applying relocation %s against local symbol",
                       p.input, howto->name);
      return not_supported_error();
    }
    aarch64_local_symbol& l = locals[sym.index];
    // The mark works as it does for global symbols: the first relocation stores the address and,
    // in movable output, adds the relocation; later ones only use the word's address.
    const uint64_t offset = l.got_offset & ~uint64_t{1};
    entry = output_address(p.t->got_section) + offset;
    if ((l.got_offset & 1) == 0) {
      uint8_t* slot = got_slot(p, p.t->got_section, offset);
      if (slot == nullptr) return fail(RELOC_STATUS_NOT_SUPPORTED);
      put_got_word(p.output, slot, sym.value);
      l.got_offset |= 1;
      if (elf_output_is_pic(p.info)) append_got_rela(p, entry, 0, R_RELATIVE, sym.value);
    }
  }
  return compute_and_place(entry, got_base_addend(code) ? output_address(p.t->got_section) : 0);
}

// Codes whose field is made from the address of the TLS word. The next function lists the codes
// that want the word's offset from the start of .got instead, and run treats the two alike up to
// that last step.
bool is_tls_got_access(kov_reloc_code c) {
  switch (c) {
    case KOV_RELOC_AARCH64_TLSGD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSGD_ADR_PREL21:
    case KOV_RELOC_AARCH64_TLSGD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21:
    case KOV_RELOC_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC:
    case KOV_RELOC_AARCH64_TLSIE_LD32_GOTTPREL_LO12_NC:
    case KOV_RELOC_AARCH64_TLSIE_LD_GOTTPREL_PREL19:
    case KOV_RELOC_AARCH64_TLSLD_ADD_LO12_NC:
    case KOV_RELOC_AARCH64_TLSLD_ADR_PAGE21:
    case KOV_RELOC_AARCH64_TLSLD_ADR_PREL21: return true;
    default: return false;
  }
}

bool is_tls_got_offset(kov_reloc_code c) {
  return c == KOV_RELOC_AARCH64_TLSGD_MOVW_G0_NC || c == KOV_RELOC_AARCH64_TLSGD_MOVW_G1 ||
         c == KOV_RELOC_AARCH64_TLSIE_MOVW_GOTTPREL_G0_NC || c == KOV_RELOC_AARCH64_TLSIE_MOVW_GOTTPREL_G1;
}

uint64_t symbol_got_offset(relocation_pass& p, const symbol_ref& sym, bool descriptor) {
  if (sym.local == nullptr && sym.h != nullptr)
    return descriptor ? aarch64_entry(sym.h)->tlsdesc_got_offset : static_cast<uint64_t>(sym.h->got);
  aarch64_local_symbol* locals = local_records(p.input);
  // The zero is a fallback and not a valid offset; run calls got_entry_reserved first, which
  // rejects the same cases.
  if (locals == nullptr || sym.index >= local_symbol_count(p.input)) return 0;
  return local_tls_offset(&locals[sym.index], descriptor);
}

// Picks the calculation by the code, from special to general. Indirect functions come first,
// because they can take over most codes or change the symbol's value. An unknown code falls
// through to the unsupported status at the end.
step_result relocation_step::run() {
  const kov_reloc_code c = code;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  if (sym.h != nullptr && sym.h->type == elf::STT_ZUL_IFUNC && sym.h->defined_by_object) {
    bool handled;
    step_result res = indirect_function(sym.h, &handled);
    if (handled) return res;
  }
  if (c == KOV_RELOC_AARCH64_NONE || c == KOV_RELOC_AARCH64_TLSDESC_LDR || c == KOV_RELOC_AARCH64_TLSDESC_ADD ||
      c == KOV_RELOC_AARCH64_TLSDESC_CALL) {
    // Nothing is computed from the symbol's address, so a missing definition does not matter.
    sym.unresolved = false;
    return {};
  }
  if (is_pointer_data(c)) return pointer_data();
  if ((LP64 && c == KOV_RELOC_AARCH64_32) || c == KOV_RELOC_AARCH64_16 ||
      is_code(c, KOV_RELOC_AARCH64_MOVW_G0, KOV_RELOC_AARCH64_MOVW_G2_S) || c == KOV_RELOC_AARCH64_ADD_LO12 ||
      c == KOV_RELOC_AARCH64_LDST8_LO12 || is_code(c, KOV_RELOC_AARCH64_LDST16_LO12, KOV_RELOC_AARCH64_LDST128_LO12))
    return compute_and_place(sym.value, addend);
  if (is_code(c, KOV_RELOC_AARCH64_64_PCREL, KOV_RELOC_AARCH64_16_PCREL) ||
      is_code(c, KOV_RELOC_AARCH64_MOVW_PREL_G0, KOV_RELOC_AARCH64_ADR_HI21_NC_PCREL)) {
    // Such a field in read-only code would have to be changed by the loader if another module
    // supplied the symbol. Writable sections and symbols bound inside the output are allowed.
    const bool readonly_alloc = (p.section->flags & (KOV_SEC_ALLOC | KOV_SEC_READONLY)) == (KOV_SEC_ALLOC | KOV_SEC_READONLY);
    if (elf_output_is_pic(p.info) && readonly_alloc && h != nullptr && !elf_symbol_binds_locally(h, p.info, false)) {
      kov_report_error("%pB: relocation %s against symbol `%s' which may bind externally can not be used when making "
                       "a shared object; recompile with -fPIC",
                       p.input, howto->name, sym.name);
      return not_supported_error();
    }
    return compute_and_place(sym.value, addend);
  }
  if (c == KOV_RELOC_AARCH64_TSTBR14 || c == KOV_RELOC_AARCH64_BRANCH19) {
    // A conditional branch has a short reach and no stubs here, so an undefined target cannot be
    // made up for.
    if (h != nullptr && h->base.state == LINK_SYM_UNDEFINED) {
      kov_report_error("%pB: conditional branch to undefined symbol `%s' not allowed", p.input, sym.name);
      return not_supported_error();
    }
    return compute_and_place(sym.value, addend);
  }
  if (c == KOV_RELOC_AARCH64_JUMP26 || c == KOV_RELOC_AARCH64_CALL26) return branch26();
  if (got_kind_of_code(c) == AARCH64_GOT_NORMAL) return got_access();
  if (is_tls_got_access(c) || is_tls_got_offset(c)) {
    if (p.t->got_section == nullptr) return fail(RELOC_STATUS_NOT_SUPPORTED);
    if (!got_entry_reserved(p, sym, c)) return no_got_entry();
    sym.unresolved = false;
    // The mark in the low bit has to go before the offset enters an address.
    uint64_t offset = symbol_got_offset(p, sym, false) & ~uint64_t{1};
    return compute_and_place(is_tls_got_offset(c) ? offset : output_address(p.t->got_section) + offset, 0);
  }
  const bool dtprel = is_code(c, KOV_RELOC_AARCH64_TLSLD_ADD_DTPREL_HI12, KOV_RELOC_AARCH64_TLSLD_ADD_DTPREL_LO12_NC) ||
                      is_code(c, KOV_RELOC_AARCH64_TLSLD_LDST16_DTPREL_LO12, KOV_RELOC_AARCH64_TLSLD_MOVW_DTPREL_G2);
  const bool tprel = is_code(c, KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G2, KOV_RELOC_AARCH64_TLSLE_LDST8_TPREL_LO12_NC);
  if (dtprel || tprel) {
    if (!sym.weak_undefined && p.t->tls_section == nullptr) {
      kov_report_error("%pB: TLS relocation %s against undefined symbol `%s'", p.input, howto->name, sym.name);
      return not_supported_error();
    }
    // The base is subtracted through the addend, so the result is the offset in the TLS block, or
    // from the thread pointer for local-exec. With the block at 0x420000, the symbol at 0x420020
    // and a bias of 0x10, the local-exec result is 0x30. An undefined weak symbol gives zero.
    uint64_t a = sym.weak_undefined ? 0 : addend - tls_base(p.t) + (tprel ? tls_bias(p.t) : 0);
    if (tprel) sym.unresolved = false;
    return compute_and_place(sym.weak_undefined ? 0 : sym.value, a);
  }
  if (is_code(c, KOV_RELOC_AARCH64_TLSDESC_LD_PREL19, KOV_RELOC_AARCH64_TLSDESC_OFF_G0_NC)) {
    if (p.t->got_section == nullptr || p.t->got_plt_section == nullptr) return fail(RELOC_STATUS_NOT_SUPPORTED);
    if (!got_entry_reserved(p, sym, c)) return no_got_entry();
    sym.unresolved = false;
    // Descriptors lie behind the jump slots, so their total size is added to the stored offset.
    // The two OFF codes want the distance from .got and have its address subtracted.
    uint64_t value = output_address(p.t->got_plt_section) + p.table->gotplt_jump_table_size +
                     (symbol_got_offset(p, sym, true) & ~uint64_t{1});
    if (c == KOV_RELOC_AARCH64_TLSDESC_OFF_G1 || c == KOV_RELOC_AARCH64_TLSDESC_OFF_G0_NC)
      value -= output_address(p.t->got_section);
    return compute_and_place(value, 0);
  }
  return fail(RELOC_STATUS_NOT_SUPPORTED);
}

// ---------------------------------------------------------------------------------------------------------------
// Reporting a relocation's outcome

bool is_aligned_access(kov_reloc_code c) {
  return c == KOV_RELOC_AARCH64_LD_LO19_PCREL || is_code(c, KOV_RELOC_AARCH64_LDST16_LO12, KOV_RELOC_AARCH64_LDST128_LO12);
}

// Reports a status; false when the relocation of the section must stop.
bool report_status(relocation_pass& p, const elf_reloc_record& r, const kov_howto* howto, kov_reloc_code code,
                   const symbol_ref& sym, kov_reloc_status status, uint64_t carried) {
  // Passes each kind of failure to the driver's callbacks. The result says whether to go on: after
  // most errors the rest of the section is still relocated, so that further problems are reported
  // in the same link.
  const kov_link_callbacks* cb = p.info->callbacks;
  switch (status) {
    case RELOC_STATUS_OK:
    case RELOC_STATUS_CONTINUE: return true;
    case RELOC_STATUS_OVERFLOW:
      cb->on_reloc_overflow(p.info, sym.local == nullptr && sym.h != nullptr ? &sym.h->base : nullptr, sym.name,
                            howto->name, 0, p.input, p.section, r.r_offset);
      if (code == KOV_RELOC_AARCH64_LD64_GOTPAGE_LO15 || code == KOV_RELOC_AARCH64_LD32_GOTPAGE_LO14) {
        // The instruction's reach limits the size of the GOT, so other relocations would fail
        // alike. The advice is given once and the section is abandoned.
        cb->on_warning(p.info, "too many GOT entries for -fpic, please recompile with -fPIC", sym.name, p.input,
                       p.section, r.r_offset);
        return false;
      }
      if ((carried & ((uint64_t{1} << howto->right_shift) - 1)) != 0 && is_aligned_access(code))
        cb->on_warning(p.info,
                       "one possible cause of this error is that the symbol is being referenced in the indicated "
                       "code as if it had a larger alignment than was declared where it was defined",
                       sym.name, p.input, p.section, r.r_offset);
      return true;
    case RELOC_STATUS_UNDEFINED:
      cb->on_undefined_symbol(p.info, sym.name, p.input, p.section, r.r_offset, true);
      return true;
    case RELOC_STATUS_OUT_OF_RANGE:
      cb->on_reloc_dangerous(p.info, "out of range", p.input, p.section, r.r_offset);
      return true;
    case RELOC_STATUS_NOT_SUPPORTED:
      cb->on_reloc_dangerous(p.info, "unsupported relocation", p.input, p.section, r.r_offset);
      return true;
    case RELOC_STATUS_DANGEROUS: assertion(__LINE__); return true;
    default: cb->on_reloc_dangerous(p.info, "unknown error", p.input, p.section, r.r_offset); return true;
  }
}

// A relocation against a section the link dropped: the field is cleared and the relocation made harmless.
bool drop_discarded(relocation_pass& p, uint32_t* k, const kov_howto* howto) {
  elf_reloc_record& r = p.relocs[*k];
  // The bytes that referred to the dropped section are cleared where they fit in the section, and
  // the relocation is emptied so that nothing applies it later.
  if (offset_fits(p, r.r_offset, kov_get_reloc_size(howto)))
    kov_reloc_clear_field(howto, p.input, p.section, p.contents, r.r_offset);
  r.r_info = 0;
  r.r_addend = 0;
  return true;
}

}  // namespace

// Applies a section's relocations to its contents: resolve the symbol, relax TLS sequences,
// compute and store the value, then fill the TLS GOT words and report. The order of relocations
// matters, because relaxation edits the ones that follow and a value can be carried to the next.
// Returns 0 to fail the link and 1 otherwise.
int AARCH64_NN(relocate_section)(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                                 uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                                 kov_section** local_sections) {
  elf_aarch64_link_table* table = aarch64_table(info);
  if (table == nullptr || relocs == nullptr || !elf_is_elf_file(input)) return 1;
  relocation_pass p{output, info, input, section, contents, relocs, section->reloc_count, table, &table->root};
  uint64_t carried = 0;
  for (uint32_t k = 0; k < p.count; ++k) {
    elf_reloc_record& r = relocs[k];
    uint32_t type = reloc_type(r.r_info);
    const kov_howto* howto = howto_of_code(code_of_type(input, type));
    if (howto == nullptr || type > MAX_TYPE) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return kov_report_unrecognized_reloc_type(input, section, type) ? 1 : 0;
    }
    kov_reloc_code code = code_of_type(input, type);
    symbol_ref sym;
    if (!resolve_symbol(p, r, local_symbols, local_sections, type, &sym)) {
      kov_report_error("%pB: bad symbol index: %d", input, static_cast<int>(reloc_symbol(r.r_info)));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return 0;
    }
    if (sym.section != nullptr && kov_is_discarded_section(sym.section)) {
      drop_discarded(p, &k, howto);
      continue;
    }
    // In relocatable output the relocations are kept for a later link. Resolving the symbol was
    // still needed, because it may have adjusted the addend of a reference into merged contents.
    if (elf_output_is_relocatable(info)) continue;

    const bool defined_or_local = sym.local != nullptr || (sym.h != nullptr && elf_entry_is_defined(sym.h));
    // Reports an access whose kind does not fit the symbol, such as a TLS relocation against plain
    // data, and goes on. A TLS relocation against a local section symbol is accepted, since such a
    // symbol does not have the TLS type.
    if (sym.index != 0 && type != R_NONE && type != R_NULL && defined_or_local) {
      const unsigned st_type = sym.local != nullptr ? elf::st_type(sym.local->st_info) : sym.h->type;
      const bool symbol_is_tls = st_type == elf::STT_TLS;
      if (is_tls_code(code) != symbol_is_tls && !(sym.local != nullptr && st_type == elf::STT_SECTION && is_tls_code(code)))
        kov_report_error(symbol_is_tls ? "%pB(%pA+%#llx): %s used with TLS symbol %s"
                                       : "%pB(%pA+%#llx): %s used with non-TLS symbol %s",
                         input, section, static_cast<unsigned long long>(r.r_offset), howto->name, sym.name);
    }

    kov_reloc_status status = RELOC_STATUS_CONTINUE;
    elf_link_entry* global = sym.local == nullptr ? sym.h : nullptr;
    // The same question as in the scan, now with the complete kinds. A relaxed access finds the
    // GOT words that were reserved for the relaxed model.
    if (tls_can_relax(input, info, code, global, sym.index)) {
      const kov_reloc_code relaxed = tls_transition_code(code, global != nullptr);
      const kov_howto* relaxed_howto = relaxed != code ? howto_of_code(relaxed) : nullptr;
      if (relaxed != code && relaxed_howto != nullptr) {
        bool rewritten = false;
        status = tls_relax(p, k, code, global != nullptr, &rewritten);
        if (!rewritten) {
          // The scan sized the GOT for the relaxed model: the sequence cannot keep the words it had.
          kov_report_error("%pB(%pA+%#llx): cannot relax %s against `%s': its TLS sequence is incomplete", input,
                           section, static_cast<unsigned long long>(r.r_offset), howto->name, sym.name);
          kov_set_error(KOV_ERR_BAD_VALUE);
          return 0;
        }
        howto = relaxed_howto;
        code = relaxed;
        // The record takes the new type, so everything that follows, including the check for a
        // shared place below, sees the relaxed relocation.
        r.r_info = make_info(reloc_symbol(r.r_info), howto->type);
        type = howto->type;
        sym.unresolved = false;
      }
    }

    // Asked after relaxation, which can move or empty the next relocation. Relocations that do
    // nothing do not count as a continuation.
    const bool save_addend = k + 1 < p.count && relocs[k + 1].r_offset == r.r_offset &&
                             reloc_type(relocs[k + 1].r_info) != R_NONE && reloc_type(relocs[k + 1].r_info) != R_NULL;
    // Several relocations at one place form a single calculation: the value of the first is added
    // to the addend of the second, and only the last one is written.
    const uint64_t addend = static_cast<uint64_t>(r.r_addend) + carried;
    uint64_t used_carry = carried;
    carried = 0;
    if (status == RELOC_STATUS_CONTINUE) {
      relocation_step step{p, r, code, howto, sym, addend, save_addend};
      step_result res = step.run();
      status = res.status;
      if (save_addend) {
        carried = res.value;
        status = RELOC_STATUS_CONTINUE;
      }
    }
    // Done also when the instruction was already complete, because the GOT words belong to the
    // symbol and not to the instruction. A code that reads no TLS words returns at once.
    if (!fill_tls_got(p, r, howto, code, sym)) status = RELOC_STATUS_NOT_SUPPORTED;
    // A debugging section may refer to something defined by a shared library without an address in
    // this output, and a place that was dropped from the output has nothing to resolve. Other
    // unresolved references end the link.
    if (sym.unresolved && !(is_debugging(section) && sym.h != nullptr && sym.h->defined_by_shared) &&
        elf_output_offset_in_section(output, info, section, r.r_offset) != static_cast<uint64_t>(-1)) {
      kov_report_error("%pB(%pA+%#llx): unresolvable %s relocation against symbol `%s'", input, section,
                       static_cast<unsigned long long>(r.r_offset), howto->name, sym.name);
      return 0;
    }
    if (!report_status(p, r, howto, code, sym, status, used_carry)) return 0;
  }
  return 1;
}
