// The 32-bit ARM link table and relocation scan: the table creators of the ARM vectors, the local-symbol tables,
// the scan of what every relocation asks of the GOT, the PLT and the dynamic relocations, symbol settling, and the
// stub choice and glue lookup that the relocation engine relies on (the sizing is in elf32-arm-dynamic).
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* SOURCE = "elf32-arm-link";
using namespace arm_reloc;

// Reports a broken internal expectation under this file's SOURCE name and returns as far as this
// code is concerned. Each caller therefore goes on to an explicit fallback of its own or simply
// continues.
void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// The low 8 bits of r_info hold the type and the bits above them the symbol index: 0x1202 is type
// 2 against symbol 0x12.
uint32_t reloc_type(uint64_t r_info) { return static_cast<uint32_t>(r_info & 0xff); }
uint64_t reloc_symbol(uint64_t r_info) { return r_info >> 8; }

// Whether later tables get 16-byte PLT entries (set once for the process by the long-PLT link option).
bool long_plt_selected = false;

// ---------------------------------------------------------------------------------------------------------------
// Entries and tables

kov_hash_entry* link_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  // A non-null entry was already allocated by a caller with a larger entry type, so memory is
  // taken here only for null. The size must be that of the ARM entry, because the generic
  // constructor below fills just the front part of the same block.
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(elf32_arm_link_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = elf_link_hash_entry_create(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* e = reinterpret_cast<elf32_arm_link_entry*>(entry);
  // The ARM fields are set one by one after the generic part. Counts start at 0 and offsets at -1,
  // because 0 is a usable offset and could not mean "no slot yet".
  e->plt_usage = arm_plt_usage{0, 0, 0, -1};
  e->got_kind = ARM_GOT_UNKNOWN;
  e->in_iplt = false;
  e->tlsdesc_got_offset = static_cast<uint64_t>(-1);
  e->thumb_export_stub = nullptr;
  e->last_stub_found = nullptr;
  e->fdpic_counts = fdpic_symbol_counts{0, 0, 0, -1, -1};
  return entry;
}

// Constructor for the stub table, called by the hash table when a name is added. It follows the
// same allocate-if-null scheme as link_entry_create.
kov_hash_entry* stub_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(arm_stub_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = kov_hash_new_entry(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* s = reinterpret_cast<arm_stub_entry*>(entry);
  // Clears everything behind the base hash entry. The base was filled by kov_hash_new_entry just
  // above, so a clear from the start of the object would wipe the name and chain it has set.
  std::memset(reinterpret_cast<char*>(s) + sizeof(kov_hash_entry), 0, sizeof(arm_stub_entry) - sizeof(kov_hash_entry));
  // Zero would be a valid position and a valid count, so -1 marks a stub that has been named but
  // not yet placed or given its template.
  s->stub_position = -1;
  s->template_count = -1;
  return entry;
}

// The free hook of a fully built table. The ARM-owned parts go first, while the table can still be
// reached through the output; the generic destroy then disposes of the rest, and the table must
// not be touched after it.
void link_table_free(kov_file* output) {
  auto* table = reinterpret_cast<elf32_arm_link_table*>(kov_link_table_of(output));
  if (table != nullptr) {
    kov_hash_table_release(&table->stub_table);
    arm_free_a8_fixes(table);
    std::free(table->stub_groups);
    std::free(table->input_lists);
    table->stub_groups = nullptr;
    table->input_lists = nullptr;
  }
  elf_link_hash_table_destroy(output);
}

// Casts without looking at the layout id, unlike elf32_arm_link_table_of. It is meant for the
// creators below, which call it right after an ARM table was made for this output.
elf32_arm_link_table* table_of_output(kov_file* output) {
  return reinterpret_cast<elf32_arm_link_table*>(kov_link_table_of(output));
}

// ---------------------------------------------------------------------------------------------------------------
// Local symbols

uint64_t symbol_count(kov_file* file) {
  // An entry size of 0 comes from a file without a symbol table or from a damaged header. It gives
  // a count of 0 instead of a division by zero.
  const elf_section_header& h = elf_data(file)->symtab_header;
  return h.sh_entsize != 0 ? h.sh_size / h.sh_entsize : 0;
}

// The locals come first; a hostile header may claim more of them than the table holds.
uint64_t local_count(kov_file* file) {
  // sh_info is the index of the first global symbol, hence the number of locals. With 10 symbols
  // and sh_info 40 the result is 10, so index - locals in scan_one cannot be taken from an
  // inflated value.
  uint64_t n = symbol_count(file), locals = elf_data(file)->symtab_header.sh_info;
  return locals < n ? locals : n;
}

// During the scan the local_got array holds use counts, one for each local symbol, so the untyped
// field is read here as signed counters.
int64_t* local_got_uses(kov_file* file) { return static_cast<int64_t*>(elf_data(file)->local_got); }

// ---------------------------------------------------------------------------------------------------------------
// The relocation scan

bool is_descriptor_type(uint32_t type) {
  return type == TLS_GOTDESC || type == TLS_CALL || type == THM_TLS_CALL || type == TLS_DESCSEQ ||
         type == THM_TLS_DESCSEQ;
}

// What the scan of one relocation decided about its symbol.
struct scan_marks {
  bool call = false;          // the reference is a branch
  bool local_target = false;  // it may need the symbol's own address: a PLT entry or a copy relocation
  bool dynamic = false;       // it may have to be copied into the output's dynamic relocations
};

// What stays the same over all relocations of one section. The pointers are borrowed from the
// caller, elf32_arm_check_relocs, and the struct lives on its stack for the length of that call.
struct scan_state {
  kov_file* input;
  kov_link_info* info;
  kov_section* section;
  elf32_arm_link_table* table;
};

bool is_general_dynamic(uint8_t kind) { return (kind & (ARM_GOT_TLS_GD | ARM_GOT_TLS_GDESC)) != 0; }

// TLS kinds are bits and accumulate, while ARM_GOT_NORMAL on either side makes the newer kind
// stand alone. GD followed by IE gives GD and IE; GDESC followed by IE is first joined and then
// loses GDESC, leaving IE; an unknown old kind is simply replaced.
uint8_t merged_got_kind(uint8_t old_kind, uint8_t new_kind) {
  if ((is_general_dynamic(old_kind) && is_general_dynamic(new_kind)) ||
      (old_kind != ARM_GOT_UNKNOWN && old_kind != ARM_GOT_NORMAL && new_kind != ARM_GOT_NORMAL))
    new_kind |= old_kind;
  // A symbol also reached through initial exec needs no descriptor: the descriptor sequence relaxes to it.
  if ((new_kind & ARM_GOT_TLS_IE) != 0 && (new_kind & ARM_GOT_TLS_GDESC) != 0) new_kind &= ~ARM_GOT_TLS_GDESC;
  return new_kind;
}

// Sorts GOT-using types by the kind of slot they need. The FDPIC variants share the kind of their
// plain counterparts, and the five descriptor types all lead to one descriptor kind.
uint8_t got_kind_of_type(uint32_t type) {
  switch (type) {
    case GOT_BREL:
    case GOT_PREL: return ARM_GOT_NORMAL;
    case TLS_GD32:
    case TLS_GD32_FDPIC: return ARM_GOT_TLS_GD;
    case TLS_IE32:
    case TLS_IE32_FDPIC: return ARM_GOT_TLS_IE;
    case TLS_GOTDESC:
    case TLS_CALL:
    case THM_TLS_CALL:
    case TLS_DESCSEQ:
    case THM_TLS_DESCSEQ: return ARM_GOT_TLS_GDESC;
    default: return ARM_GOT_UNKNOWN;
  }
}

// Returns false in every case, so that a caller can report and fail in one return statement. The
// index is narrowed to int to match the %d of the message.
bool bad_symbol_index(kov_file* input, uint64_t index) {
  kov_report_error("%pB: bad symbol index: %d", input, static_cast<int>(index));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Adds one GOT use and merges the kind of slot wanted. A global symbol keeps both on its hash
// entry, a local one in the input's side tables, which are created at the first need.
bool count_got_use(scan_state& s, elf_link_entry* h, uint64_t index, uint8_t kind) {
  // Initial exec in a shared object relies on a thread-pointer offset fixed at load time, so the
  // output has to carry DF_STATIC_TLS to tell the loader that it needs static TLS space.
  if (elf_output_is_shared(s.info) && (kind & ARM_GOT_TLS_IE) != 0) s.info->flags |= elf::DF_STATIC_TLS;
  uint8_t* stored;
  if (h != nullptr) {
    h->got += 1;
    stored = &arm_entry(h)->got_kind;
  } else {
    if (!arm_alloc_local_symbol_tables(s.input)) return false;
    elf32_arm_file_data* d = elf32_arm_data(s.input);
    // The arrays have at least one slot even when the file has no locals, so the check goes
    // against local_symbol_count. A relocation with index 0 in a file without symbols is refused
    // here.
    if (index >= d->local_symbol_count) return bad_symbol_index(s.input, index);
    local_got_uses(s.input)[index] += 1;
    stored = &d->local_tls_kinds[index];
  }
  uint8_t merged = merged_got_kind(*stored, kind);
  if (merged != *stored) *stored = merged;
  return true;
}

// Makes the GOT sections at the first relocation that needs them. They have to belong to some
// input file, so if no dynamic object has been chosen yet, the file being scanned takes that role.
bool ensure_got(scan_state& s) {
  elf_link_table* t = &s.table->root;
  if (t->got_section != nullptr) return true;
  if (t->dynamic_object == nullptr) t->dynamic_object = s.input;
  return arm_make_got_sections(t->dynamic_object, s.info);
}

// FDPIC function descriptors of a local symbol: counted on the input's local tables.
fdpic_local_counts* local_fdpic_counts(scan_state& s, uint64_t index) {
  // Null stands for both an allocation failure and an index outside the locals; mark_relocation
  // fails the scan on either.
  if (!arm_alloc_local_symbol_tables(s.input)) return nullptr;
  elf32_arm_file_data* d = elf32_arm_data(s.input);
  return index < d->local_symbol_count ? &d->local_fdpic_counts[index] : nullptr;
}

// An absolute MOVW/MOVT pair splits the address over two instructions, which is not supported as a
// dynamic relocation for position-independent output, so the link is refused. Returns false in
// every case, like bad_symbol_index.
bool pic_movw_error(kov_file* input, uint32_t type, elf_link_entry* h) {
  const kov_howto* howto = elf32_arm_howto_for_type(type);
  kov_report_error("%pB: relocation %s against `%s' can not be used when making a shared object; recompile with -fPIC",
                   input, howto != nullptr ? howto->name : "", h != nullptr ? elf_entry_name(h) : "a local symbol");
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// The marks of one relocation type, and the counts it leaves on its symbol; false fails the scan.
bool mark_relocation(scan_state& s, const elf_reloc_record& r, uint32_t type, elf_link_entry* h, uint64_t index,
                     scan_marks* m) {
  // The switch sorts types into three groups: those that only leave counts or create the GOT,
  // those that set marks for scan_one to act on, and those that ask nothing of the link. The last
  // group falls to the default, TLS_LE32 among them.
  const bool pic = elf_output_is_pic(s.info);
  elf_link_table* t = &s.table->root;
  switch (type) {
    case GOTOFFFUNCDESC:
    case FUNCDESC: {
      if (h != nullptr) {
        fdpic_symbol_counts& c = arm_entry(h)->fdpic_counts;
        (type == FUNCDESC ? c.funcdesc_refs : c.gotofffuncdesc_refs) += 1;
        return true;
      }
      fdpic_local_counts* c = local_fdpic_counts(s, index);
      if (c == nullptr) return false;
      (type == FUNCDESC ? c->funcdesc_refs : c->gotofffuncdesc_refs) += 1;
      // The local table comes zeroed from the pool, and 0 is a usable descriptor offset. Setting
      // -1 with each counted use gives locals the start value that link_entry_create gives to
      // globals.
      c->funcdesc_offset = -1;
      return true;
    }
    case GOTFUNCDESC:
      // Descriptor addresses kept in the GOT are counted on global entries only; with a local
      // symbol the scan fails.
      if (h == nullptr) return false;
      arm_entry(h)->fdpic_counts.gotfuncdesc_refs += 1;
      return true;
    case GOT_BREL:
    case GOT_PREL:
    case TLS_GD32:
    case TLS_GD32_FDPIC:
    case TLS_IE32:
    case TLS_IE32_FDPIC:
    case TLS_GOTDESC:
    case TLS_CALL:
    case THM_TLS_CALL:
    case TLS_DESCSEQ:
    case THM_TLS_DESCSEQ:
      if (!count_got_use(s, h, index, got_kind_of_type(type))) return false;
      return ensure_got(s);
    case TLS_LDM32:
    case TLS_LDM32_FDPIC:
      // Local-dynamic code needs one module slot for the whole output, whatever symbol is named,
      // so the uses are counted on the table. Despite its name, the field serves as a counter at
      // this stage.
      s.table->tls_ldm_got_offset += 1;
      return ensure_got(s);
    case GOTOFF32:
    // These types take no slot of their own, but they are computed from the GOT's address, so the
    // GOT must exist.
    case BASE_PREL: return ensure_got(s);
    case PC24:
    case PLT32:
    case CALL:
    case JUMP24:
    case PREL31:
    case THM_CALL:
    case THM_JUMP24:
    case THM_JUMP19:
      m->call = m->local_target = true;
      return true;
    case ABS12:
      if (t->target_os != ELF_OS_VXWORKS) {
        m->local_target = true;
        return true;
      }
      [[fallthrough]];  // VxWorks makes dynamic ABS12 relocations
    case MOVW_ABS_NC:
    case MOVT_ABS:
    case THM_MOVW_ABS_NC:
    case THM_MOVT_ABS:
    case ABS32:
    case ABS32_NOI:
      // Only the absolute MOVW/MOVT types are turned away; ABS32 and the VxWorks ABS12 pass on to
      // the dynamic check below, as do the MOVW/MOVT types in output that is not position
      // independent.
      if ((type == MOVW_ABS_NC || type == MOVT_ABS || type == THM_MOVW_ABS_NC || type == THM_MOVT_ABS) && pic)
        return pic_movw_error(s.input, type, h);
      // A stored address may later be compared with one taken in another module. The flag records
      // that the symbol's address must come out the same everywhere, which matters when a function
      // is entered through a PLT entry.
      if ((type == ABS32 || type == ABS32_NOI) && h != nullptr && elf_output_is_executable(s.info))
        h->pointer_equality = 1;
      [[fallthrough]];
    case REL32:
    case REL32_NOI:
    case MOVW_PREL_NC:
    case MOVT_PREL:
    case THM_MOVW_PREL_NC:
    case THM_MOVT_PREL: {
      const bool may_be_dynamic = pic || t->relocatable_executable || s.table->fdpic != 0;
      // With a fixed load address, or in a section that is not loaded, the value is settled at
      // link time. The reference then needs the symbol's own address, which may lead to a PLT
      // entry or a copy relocation.
      if (!may_be_dynamic || (s.section->flags & KOV_SEC_ALLOC) == 0) {
        m->local_target = true;
        return true;
      }
      const kov_howto* howto = elf32_arm_howto_for_type(type);
      // The distance to a local symbol does not change when the output is loaded elsewhere, so a
      // PC-relative reference is marked like a call and needs no dynamic relocation. An absolute
      // reference, or one to a global symbol, may need one.
      if (h == nullptr && howto != nullptr && howto->pc_relative) m->call = m->local_target = true;
      else m->dynamic = true;
      return true;
    }
    // Virtual-table references are recorded for section collection by the place of the relocation.
    case ZUL_VTINHERIT: return elf_gc_note_vtinherit(s.input, s.section, h, r.r_offset);
    case ZUL_VTENTRY: return elf_gc_note_vtentry(s.input, s.section, h, r.r_offset);
    default: return true;
  }
}

// The section whose list counts a local symbol's dynamic relocations: its own section, else the relocated one.
kov_section* holder_of_local(scan_state& s, const elf_symbol_record* sym) {
  kov_section* holder = nullptr;
  // The reserved indices from SHN_LORESERVE up, such as those of absolute and common symbols, do
  // not name a section. For them, and where there is no symbol record, the relocated section
  // itself keeps the list.
  if (sym != nullptr && sym->st_shndx != elf::SHN_UNDEF && sym->st_shndx < elf::SHN_LORESERVE)
    holder = elf_section_for_index(s.input, sym->st_shndx);
  return holder != nullptr ? holder : s.section;
}

// The ".iplt", ".rel.iplt" (".rela.iplt") and ".igot.plt" of the dynamic object, made once per link.
bool make_ifunc_sections(elf32_arm_link_table* table) {
  // dynamic_object must be set before this runs, because its backend hooks supply the section
  // flags. The sections are made whether or not the link has an indirect function; an alignment
  // power of 2 means 4 bytes.
  elf_link_table* t = &table->root;
  if (t->ifunc_plt_section != nullptr) return true;
  kov_file* dyn = t->dynamic_object;
  const elf_backend_hooks* bed = elf_hooks(dyn);
  const kov_section_flags flags = bed->dynamic_section_flags;
  auto make = [dyn](const char* name, kov_section_flags f, unsigned power) {
    kov_section* s = kov_add_section_anyhow_flags(dyn, name, f);
    if (s != nullptr) s->alignment_power = power;
    return s;
  };
  t->ifunc_plt_section = make(".iplt", flags | KOV_SEC_CODE | KOV_SEC_READONLY,
                              (bed->option_bits >> elf_option::PLT_ALIGN_SHIFT) & 0xf);
  t->ifunc_plt_reloc_section = make(table->uses_rel ? ".rel.iplt" : ".rela.iplt", flags | KOV_SEC_READONLY, 2);
  t->ifunc_got_plt_section = make(".igot.plt", flags, 2);
  return t->ifunc_plt_section != nullptr && t->ifunc_plt_reloc_section != nullptr &&
         t->ifunc_got_plt_section != nullptr;
}

bool scan_one(scan_state& s, const elf_reloc_record& r, uint64_t symbols, uint64_t locals) {
  elf32_arm_link_table* table = s.table;
  uint32_t type = reloc_type(r.r_info);
  const uint64_t index = reloc_symbol(r.r_info);
  // TARGET1 and TARGET2 are placeholders whose meaning the link options decide. They are replaced
  // before anything looks at the type, since mark_relocation has no case for them and would count
  // nothing.
  if (type == TARGET1) type = table->target1_relative ? REL32 : ABS32;
  else if (type == TARGET2) type = static_cast<uint32_t>(table->target2_reloc_type);
  // A file without any symbol table may still have relocations that name symbol 0. They pass with
  // both h and sym null; any other index past the end fails the scan.
  if (index >= symbols && !(index == 0 && symbols == 0)) return bad_symbol_index(s.input, index);

  elf_link_entry* h = nullptr;
  const elf_symbol_record* sym = nullptr;
  if (symbols != 0) {
    if (index < locals) {
      sym = elf_cached_reloc_symbol(&table->root.local_symbol_cache, s.input, index);
      if (sym == nullptr) return false;
    } else {
      elf_link_entry** entries = elf_data(s.input)->symbol_entries;
      if (entries == nullptr) return bad_symbol_index(s.input, index);
      // The entry array starts at the first global, so with 10 locals symbol 12 is entries[2].
      // Indirect entries are followed so that every count lands on the symbol that finally stands
      // for the name.
      h = elf_follow_links(entries[index - locals]);
    }
  }
  // Outside a shared object a TLS descriptor sequence becomes initial exec, or local exec for a local symbol.
  if (!elf_output_is_shared(s.info) && !(h != nullptr && h->base.state == LINK_SYM_UNDEFINED_WEAK) &&
      is_descriptor_type(type))
    type = h == nullptr && index < locals ? TLS_LE32 : TLS_IE32;

  scan_marks m;
  if (!mark_relocation(s, r, type, h, index, &m)) return false;
  if (h != nullptr) {
    if (m.call) h->needs_plt_entry = 1;
    else if (m.local_target) h->non_got_reference = 1;
  }

  // Ordinary local symbols are resolved directly and never get a PLT entry. A local indirect
  // function does need one, because its address is known only after its resolver has run, so it
  // keeps counts like those of a global symbol.
  const bool local_ifunc = h == nullptr && sym != nullptr && elf::st_type(sym->st_info) == elf::STT_ZUL_IFUNC;
  arm_local_ifunc_plt* ifunc = nullptr;
  if (local_ifunc && (m.local_target || m.dynamic)) {
    ifunc = arm_local_ifunc_plt_get(s.input, index);
    if (ifunc == nullptr) return false;
  }
  if (m.local_target && (h != nullptr || local_ifunc)) {
    int64_t& plt_use = h != nullptr ? h->plt : ifunc->plt_use;
    arm_plt_usage& usage = h != nullptr ? arm_entry(h)->plt_usage : ifunc->usage;
    // A value of -1 means that the symbol has no PLT entry; adding to it would turn it into a
    // count of 0.
    if (plt_use != -1) plt_use += 1;
    if (!m.call) usage.non_call_ref_count += 1;
    // THM_CALL can turn into BLX and enter an ARM PLT entry directly, so its need for a Thumb
    // entry stays open. THM_JUMP24 and THM_JUMP19 cannot change state and count as certain.
    // arm_choose_stub_type makes the same distinction when it picks the PLT address.
    if (type == THM_CALL) usage.maybe_thumb_call_count += 1;
    else if (type == THM_JUMP24 || type == THM_JUMP19) usage.thumb_call_count += 1;
  }
  if (!m.dynamic) return true;

  if (h == nullptr && table->fdpic != 0 && !elf_output_is_pic(s.info) && type != ABS32 && type != ABS32_NOI) {
    // An FDPIC executable can turn only whole absolute words into fixups.
    const kov_howto* howto = elf32_arm_howto_for_type(type);
    kov_report_error("FDPIC does not yet support %s relocation to become dynamic for executable",
                     howto != nullptr ? howto->name : "");
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  // The count goes where it can later be dropped together with its cause: on a global symbol's
  // entry, on a local indirect function's PLT record, or on the section that holds any other local
  // symbol.
  elf_dynamic_reloc_count** head;
  if (h != nullptr) head = &h->dynamic_relocs;
  else if (ifunc != nullptr) head = &ifunc->dynamic_relocs;
  else head = reinterpret_cast<elf_dynamic_reloc_count**>(&elf_section_data(holder_of_local(s, sym))->local_dynamic_relocs);
  const kov_howto* howto = elf32_arm_howto_for_type(type);
  return elf_link_count_dynamic_reloc(s.info, s.input, s.section, head, 2, !s.table->uses_rel,
                                      howto != nullptr && howto->pc_relative);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The link table

elf32_arm_link_table* elf32_arm_link_table_of(const kov_link_info* info) {
  // The layout id is checked before the cast because the output may belong to another target,
  // whose table is a smaller or different struct. The functions in this file test for the null
  // this gives.
  elf_link_table* t = info != nullptr ? elf_link_table_of(info) : nullptr;
  return t != nullptr && t->target_id == ELF_LAYOUT_ARM ? reinterpret_cast<elf32_arm_link_table*>(t) : nullptr;
}

kov_link_symbol_table* arm_link_table_create(kov_file* output) {
  auto* table = static_cast<elf32_arm_link_table*>(kov_heap_zalloc(sizeof(elf32_arm_link_table)));
  if (table == nullptr) return nullptr;
  if (!elf_link_hash_table_setup(&table->root, output, link_entry_create, sizeof(elf32_arm_link_entry),
                                 ELF_LAYOUT_ARM)) {
    std::free(table);
    return nullptr;
  }
  // Until the stub table exists, the generic hook must stand here: link_table_free would release a
  // stub table that was never set up. It is installed below, once that setup has succeeded.
  table->root.base.free_table = elf_link_hash_table_destroy;
  table->vfp11_fix_mode = ARM_VFP11_NONE;
  table->stm32l4xx_fix_mode = ARM_STM32L4XX_NONE;
  table->plt0_size = 20;
  // The slot size is read once, at creation, so arm_select_long_plt has an effect only if it is
  // called before the table is made.
  table->plt_slot_size = long_plt_selected ? 16 : 12;
  table->uses_rel = true;
  table->output_file = output;
  if (!kov_hash_table_setup(&table->stub_table, stub_entry_create, sizeof(arm_stub_entry))) {
    elf_link_hash_table_destroy(output);
    return nullptr;
  }
  table->root.base.free_table = link_table_free;
  return &table->root.base;
}

void arm_select_long_plt() { long_plt_selected = true; }

// Creates the common table and then overrides both PLT sizes, so the long-PLT choice makes no
// difference here: the header is 64 bytes and each slot 16.
kov_link_symbol_table* arm_nacl_link_table_create(kov_file* output) {
  kov_link_symbol_table* t = arm_link_table_create(output);
  if (t != nullptr) {
    table_of_output(output)->plt0_size = 64;
    table_of_output(output)->plt_slot_size = 16;
  }
  return t;
}

kov_link_symbol_table* arm_fdpic_link_table_create(kov_file* output) {
  kov_link_symbol_table* t = arm_link_table_create(output);
  if (t != nullptr) table_of_output(output)->fdpic = 1;
  return t;
}

// This output uses relocations with explicit addends. uses_rel must be cleared before the first
// scan, since it decides both the name \".rela.iplt\" and the form in which dynamic relocations
// are counted.
kov_link_symbol_table* arm_vxworks_link_table_create(kov_file* output) {
  kov_link_symbol_table* t = arm_link_table_create(output);
  if (t != nullptr) table_of_output(output)->uses_rel = false;
  return t;
}

bool arm_alloc_local_symbol_tables(kov_file* input) {
  elf32_arm_file_data* d = elf32_arm_data(input);
  if (d == nullptr) return false;
  // local_got doubles as the mark that the tables exist. It is assigned only after all five
  // allocations have succeeded, so a failed call leaves it null and a later one tries again.
  if (d->elf.local_got != nullptr) return true;
  d->local_symbol_count = 0;
  // At least one slot is allocated, so that local_got is non-null even for a file without locals.
  // The recorded count is still the true one: with no locals it is 0, and index 0 is refused by
  // the bounds checks.
  const uint64_t n = local_count(input) != 0 ? local_count(input) : 1;
  auto* got = static_cast<int64_t*>(kov_pool_zalloc(input, n * sizeof(int64_t)));
  auto* tlsdesc = static_cast<uint64_t*>(kov_pool_zalloc(input, n * sizeof(uint64_t)));
  auto* iplt = static_cast<arm_local_ifunc_plt**>(kov_pool_zalloc(input, n * sizeof(arm_local_ifunc_plt*)));
  auto* fdpic = static_cast<fdpic_local_counts*>(kov_pool_zalloc(input, n * sizeof(fdpic_local_counts)));
  auto* kinds = static_cast<uint8_t*>(kov_pool_zalloc(input, n));
  if (got == nullptr || tlsdesc == nullptr || iplt == nullptr || fdpic == nullptr || kinds == nullptr) return false;
  d->elf.local_got = got;
  d->local_tlsdesc_got = tlsdesc;
  d->local_iplt = iplt;
  d->local_fdpic_counts = fdpic;
  d->local_tls_kinds = kinds;
  d->local_symbol_count = local_count(input);
  return true;
}

// Returns the one PLT record of a local indirect function, creating it at the first request.
// Repeated calls for the same index give the same record, so counts from different sections add
// up.
arm_local_ifunc_plt* arm_local_ifunc_plt_get(kov_file* input, uint64_t index) {
  if (!arm_alloc_local_symbol_tables(input)) return nullptr;
  elf32_arm_file_data* d = elf32_arm_data(input);
  if (index >= elf_data(input)->symtab_header.sh_info || index >= d->local_symbol_count) {
    assertion(__LINE__);
    return nullptr;
  }
  arm_local_ifunc_plt*& record = d->local_iplt[index];
  if (record == nullptr) {
    record = static_cast<arm_local_ifunc_plt*>(kov_pool_zalloc(input, sizeof(arm_local_ifunc_plt)));
    // The pool gives zeroed memory, which suits the counts, but 0 would be a real GOT offset; -1
    // says that no slot is assigned.
    if (record != nullptr) record->usage.got_slot_offset = -1;
  }
  return record;
}

// An FDPIC program finds its GOT through the last ".rofixup" word, whatever its code refers to, and a program
// may have no relocation that makes the GOT: the GOT and ".rofixup" are made with the first object the link
// scans, before its sections are mapped to the output's.
bool elf32_arm_scan_object_relocs(kov_file* input, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  // Only a regular object with ARM data may become the holder of these sections. Shared libraries
  // and files of other formats are passed over, and the next suitable object takes the role.
  if (table != nullptr && table->fdpic != 0 && !elf_output_is_relocatable(info) && table->root.got_section == nullptr &&
      elf_is_elf_file(input) && !elf_is_shared_library(input) && elf32_arm_data(input) != nullptr) {
    elf_link_table* t = &table->root;
    if (t->dynamic_object == nullptr) t->dynamic_object = input;
    if (!arm_make_got_sections(t->dynamic_object, info)) return false;
  }
  return elf_link_scan_object_relocs(input, info);
}

// Scans one section's relocations before sizes are known. It counts what each relocation may need,
// and arm_settle_dynamic_symbol later decides what of that remains. False means that the link must
// fail; the first bad relocation ends the scan.
bool elf32_arm_check_relocs(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record* relocs) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  // With relocatable output the relocations are passed on to a later link, so no GOT, PLT or
  // dynamic relocation is wanted yet.
  if (elf_output_is_relocatable(info)) return true;
  if (elf32_arm_data(input) == nullptr) {
    assertion(__LINE__);
    return true;
  }
  elf_link_table* t = &table->root;
  if (t->relocatable_executable && !t->dynamic_sections_made && !elf_link_ensure_dynamic_sections(input, info))
    return false;
  // This must come before make_ifunc_sections, which reads the backend hooks of the dynamic
  // object.
  if (t->dynamic_object == nullptr) t->dynamic_object = input;
  if (!make_ifunc_sections(table)) return false;
  scan_state s{input, info, section, table};
  const uint64_t symbols = symbol_count(input), locals = local_count(input);
  for (uint32_t k = 0; relocs != nullptr && k < section->reloc_count; ++k)
    if (!scan_one(s, relocs[k], symbols, locals)) return false;
  return true;
}

// A symbol the generic linker may have to define: its PLT entry is dropped when calls to it stay in the output,
// and a symbol of a shared object that the output refers to directly gets a copy relocation.
bool arm_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* h) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table* t = &table->root;
  if (t->dynamic_object == nullptr ||
      !(h->needs_plt_entry || h->type == elf::STT_ZUL_IFUNC || h->weak_alias ||
        (h->defined_by_shared && h->referenced_by_object && !h->defined_by_object)))
    assertion(__LINE__);
  elf32_arm_link_entry* e = arm_entry(h);
  // Giving up a PLT entry means the offset field and the Thumb and non-call counts together;
  // counts left behind could still ask for a Thumb entry or a GOT slot for an entry that does not
  // exist.
  auto drop_plt = [h, e] {
    h->plt = -1;
    e->plt_usage.thumb_call_count = e->plt_usage.maybe_thumb_call_count = 0;
    e->plt_usage.non_call_ref_count = 0;
  };
  if (h->type == elf::STT_FUNC || h->type == elf::STT_ZUL_IFUNC || h->needs_plt_entry) {
    const bool ifunc = h->type == elf::STT_ZUL_IFUNC;
    // At this point plt is still a use count, so 0 or less means that nothing calls through it.
    // Three calls to a function from a shared library keep the entry; the same calls to one that
    // binds locally drop it. An indirect function keeps its entry even when local, as its address
    // comes from a resolver.
    if (h->plt <= 0 ||
        (!ifunc && (elf_symbol_binds_locally(h, info, true) ||
                    (elf_entry_visibility(h) != elf::STV_DEFAULT && h->base.state == LINK_SYM_UNDEFINED_WEAK)))) {
      drop_plt();
      h->needs_plt_entry = 0;
    }
    return true;
  }
  // The scan may have counted branches to what turned out to be data.
  drop_plt();
  if (h->weak_alias) {
    elf_link_entry* def = elf_strong_alias_of(h);
    if (def == nullptr || !elf_entry_is_defined(def)) {
      assertion(__LINE__);
      return true;
    }
    // The alias takes over the section and value of its strong definition, so both names stay at
    // one address.
    h->base.u.defined.section = def->base.u.defined.section;
    h->base.u.defined.value = def->base.u.defined.value;
    return true;
  }
  // A copy is needed only when code in a fixed-address executable refers to the data directly.
  // References through the GOT, and position-independent output, can use the address in the shared
  // object.
  if (!h->non_got_reference || elf_output_is_pic(info) || t->relocatable_executable) return true;
  kov_section* defining = elf_entry_section(h);
  // Data that is read-only in the shared object goes to the area that is protected again after
  // relocation; other data goes to the writable dynamic bss.
  const bool readonly = defining != nullptr && (defining->flags & KOV_SEC_READONLY) != 0;
  kov_section* area = readonly ? t->dynrelro_section : t->dynbss_section;
  kov_section* relocs = readonly ? t->dynrelro_reloc_section : t->dynbss_reloc_section;
  if (area == nullptr) return true;
  // The copy relocation is reserved only if there are loaded bytes to copy. A symbol of size 0 is
  // still given a place in the area, but without a relocation.
  if (defining != nullptr && (defining->flags & KOV_SEC_ALLOC) != 0 && h->size != 0) {
    elf32_arm_allocate_dynrelocs(info, relocs, 1);
    h->needs_copy_reloc = 1;
  }
  return elf_link_place_copy_reloc_symbol(info, h, area);
}

void arm_copy_indirect_symbol(kov_link_info* info, elf_link_entry* direct, elf_link_entry* indirect) {
  if (elf32_arm_link_table_of(info) != nullptr) {
    elf32_arm_link_entry* d = arm_entry(direct);
    elf32_arm_link_entry* i = arm_entry(indirect);
    // Counts move only when the old name has really become an indirect one. In other cases both
    // symbols live on, and each keeps its own ARM counts.
    if (indirect->base.state == LINK_SYM_INDIRECT) {
      d->plt_usage.thumb_call_count += i->plt_usage.thumb_call_count;
      d->plt_usage.maybe_thumb_call_count += i->plt_usage.maybe_thumb_call_count;
      d->plt_usage.non_call_ref_count += i->plt_usage.non_call_ref_count;
      // Cleared after the move, so that a second fold of the same pair does not count these PLT
      // uses twice.
      i->plt_usage.thumb_call_count = i->plt_usage.maybe_thumb_call_count = 0;
      i->plt_usage.non_call_ref_count = 0;
      d->fdpic_counts.gotofffuncdesc_refs += i->fdpic_counts.gotofffuncdesc_refs;
      d->fdpic_counts.gotfuncdesc_refs += i->fdpic_counts.gotfuncdesc_refs;
      d->fdpic_counts.funcdesc_refs += i->fdpic_counts.funcdesc_refs;
      if (i->in_iplt) assertion(__LINE__);
      // The GOT kind moves only if the direct symbol has no GOT use of its own. This test has to
      // come before the generic fold below, which may change the use count it reads.
      if (direct->got <= 0) {
        d->got_kind = i->got_kind;
        i->got_kind = ARM_GOT_UNKNOWN;
      }
    }
  }
  elf_link_fold_indirect_symbol(info, direct, indirect);
}

kov_section* arm_gc_reloc_target(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                 elf_link_entry* entry, const elf_symbol_record* symbol) {
  if (elf32_arm_link_table_of(info) == nullptr) return nullptr;
  uint32_t type = reloc_type(reloc->r_info);
  // These relocations only describe the class hierarchy for section collection. Following them
  // would keep every table and method they mention alive, so they yield no target.
  if (entry != nullptr && (type == ZUL_VTENTRY || type == ZUL_VTINHERIT)) return nullptr;
  return elf_gc_reloc_target_section(section, info, reloc, entry, symbol);
}

// ---------------------------------------------------------------------------------------------------------------
// Stubs: the choice a branch needs, and the lookup of a stub that stub sizing made

namespace {

// Position-independent stubs are also used when the pic_stubs option asks for them, even if the
// output itself has a fixed address.
bool is_pic_link(const kov_link_info* info, const elf32_arm_link_table* table) {
  return elf_output_is_pic(info) || table->pic_stubs != 0;
}

// The interworking warning: code of an old-ABI file that was not built for interworking is entered in the other
// state.
void warn_interworking(kov_section* symbol_section, const char* name, kov_file* input, const char* from, const char* to) {
  kov_file* owner = symbol_section != nullptr ? symbol_section->owner : nullptr;
  if (owner == nullptr || !elf_is_elf_file(owner) || elf_data(owner) == nullptr ||
      (owner->flags & KOV_FILE_LINKER_CREATED) != 0)
    return;
  // The top byte of e_flags is the EABI version. From version 4 on interworking is taken for
  // granted: 0x05000000 gives 5 and no warning. Below that, the file must carry the INTERWORK flag
  // to avoid it.
  uint32_t flags = elf_data(owner)->header.e_flags;
  if ((flags >> 24) < 4 && (flags & arm_flags::INTERWORK) == 0)
    kov_report_error("%pB(%s): warning: interworking not enabled; first occurrence: %pB: %s call to %s", owner, name,
                     input, from, to);
}

void warn_purecode(kov_file* input, kov_section* section) {
  kov_report_error("%pB(%pA): warning: long branch veneers used in section with SHF_ARM_PURECODE section attribute is "
                   "only supported for M-profile targets that implement the movw instruction",
                   input, section);
}

bool within(int64_t d, int64_t low, int64_t high) { return d >= low && d <= high; }

}  // namespace

arm_stub_type arm_choose_stub_type(kov_link_info* info, kov_section* input_section, const elf_reloc_record* reloc,
                                   unsigned symbol_type, arm_branch_type* branch_type, elf32_arm_link_entry* entry,
                                   uint64_t destination, kov_section* symbol_section, kov_file* input,
                                   const char* symbol_name) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (*branch_type == BRANCH_KIND_LONG || table == nullptr) return ARM_STUB_NONE;
  kov_file* output = table->output_file;
  const bool thumb_only = arm_is_thumb_only(output);
  const bool thumb2 = arm_uses_thumb2(output);
  const uint32_t arch = elf_attr_get_int(output, ELF_ATTR_PROC, ARM_TAG_CPU_ARCH);
  if (arch > 21) assertion(__LINE__);
  const bool thumb2_bl = arch == 8 || arch >= 10;
  const bool movw = thumb2 || arch == 16;
  // The branch's own address in the output. The input section must already be mapped to an output
  // section, and its offset there must be current, or the distance below means nothing.
  const uint64_t location = input_section->output_section->vma + input_section->output_offset + reloc->r_offset;
  const uint32_t t = reloc_type(reloc->r_info);
  const bool thumb_branch = t == THM_CALL || t == THM_JUMP24 || t == THM_TLS_CALL || t == THM_JUMP19;
  const bool arm_branch = t == CALL || t == JUMP24 || t == PLT32 || t == TLS_CALL;
  arm_branch_type kind = *branch_type;
  // A core without ARM state can only enter Thumb code, so a target marked as ARM is treated as
  // Thumb for these branches.
  if (thumb_only && kind == BRANCH_KIND_ARM && (t == THM_CALL || t == THM_JUMP24 || t == THM_JUMP19))
    kind = BRANCH_KIND_THUMB;

  // A symbol with a PLT entry is entered there.
  bool use_plt = false;
  elf_link_table* tt = &table->root;
  if (t != TLS_CALL && t != THM_TLS_CALL) {
    kov_section* plt = nullptr;
    int64_t offset = -1;
    if (entry != nullptr) {
      plt = entry->in_iplt ? tt->ifunc_plt_section : tt->plt_section;
      // By now this field holds the entry's offset in the PLT section, where the scan had kept a
      // use count. The value -1 still means that there is no entry.
      offset = entry->root.plt;
    } else if (elf32_arm_data(input) != nullptr && elf32_arm_data(input)->local_iplt != nullptr &&
               reloc_symbol(reloc->r_info) < elf32_arm_data(input)->local_symbol_count) {
      arm_local_ifunc_plt* r = elf32_arm_data(input)->local_iplt[reloc_symbol(reloc->r_info)];
      plt = tt->ifunc_plt_section;
      offset = r != nullptr ? r->plt_use : -1;
    }
    if (plt != nullptr && offset != -1 && plt->output_section != nullptr) {
      use_plt = true;
      destination = plt->output_section->vma + plt->output_offset + static_cast<uint64_t>(offset);
      // From here on the target is the PLT code, an ordinary function. This is also what keeps a
      // properly handled indirect function from setting off the assertion below.
      symbol_type = elf::STT_FUNC;
      if (t == THM_CALL || t == THM_JUMP24) {
        if (table->blx_allowed != 0 && t == THM_CALL && !thumb_only) {
          kind = BRANCH_KIND_ARM;
        } else {
          // On a core with both states, 4 bytes of Thumb code in front of the ARM entry switch
          // state. A branch that cannot become BLX aims there: for an entry at 0x8100 the
          // destination is 0x80fc.
          if (!thumb_only) destination -= 4;
          kind = BRANCH_KIND_THUMB;
        }
      } else {
        kind = BRANCH_KIND_ARM;
      }
    }
  }
  if (symbol_type == elf::STT_ZUL_IFUNC) assertion(__LINE__);
  // The subtraction wraps in unsigned arithmetic and the cast makes backward distances negative:
  // from 0x9000 to 0x8000 gives -0x1000.
  int64_t d = static_cast<int64_t>(destination - location);
  const bool pic = is_pic_link(info, table);
  const bool purecode = (input_section->flags & KOV_SEC_ELF_PURECODE) != 0;
  arm_stub_type stub = ARM_STUB_NONE;

  if (thumb_branch) {
    // Thumb branches count from their own address plus 4, hence the uneven limits: 0x3ffffe + 4 is
    // 0x400002 forward, and -0x400000 + 4 is -0x3ffffc backward. The wide encoding reaches four
    // times as far, THM_JUMP19 much less. A distance of 0x500000 needs a stub with the short form
    // but not with the wide one.
    const bool out_of_reach = (!thumb2_bl && !within(d, -0x3ffffc, 0x400002)) ||
                              (thumb2_bl && !within(d, -0xfffffc, 0x1000002)) ||
                              (thumb2 && t == THM_JUMP19 && !within(d, -0xffffc, 0x100002));
    const bool needs_arm_entry =
        !use_plt && kind == BRANCH_KIND_ARM &&
        (t == THM_JUMP24 || t == THM_JUMP19 || ((t == THM_CALL || t == THM_TLS_CALL) && table->blx_allowed == 0));
    if (out_of_reach || needs_arm_entry) {
      // A stub can change state itself, so it goes straight to the ARM PLT entry. Adding 4 takes
      // back the earlier step to the Thumb code in front of it.
      if (kind == BRANCH_KIND_THUMB && use_plt && !thumb_only) {
        kind = BRANCH_KIND_ARM;
        d += 4;
      }
      // When the call can be made a BLX, the stub may start in ARM state. Otherwise the branch
      // arrives in Thumb state and needs one of the V4T forms, which begin with Thumb code.
      const bool blx_call = table->blx_allowed != 0 && t == THM_CALL;
      if (kind == BRANCH_KIND_THUMB && !thumb_only) {
        if (purecode) warn_purecode(input, input_section);
        if (pic) stub = blx_call ? ARM_STUB_PIC_BX : ARM_STUB_V4T_THUMB_PIC_BX;
        else stub = blx_call ? ARM_STUB_LDR_PC_ABS : ARM_STUB_V4T_THUMB_BX_ABS;
      } else if (kind == BRANCH_KIND_THUMB) {
        // The MOVW/MOVT stub builds the address in its instructions and so has no literal word to
        // read from an execute-only section. The other forms used here load a literal, which is
        // why they draw the warning.
        if (movw && purecode) {
          stub = ARM_STUB_THUMB2_MOVW_MOVT;
        } else {
          if (purecode) warn_purecode(input, input_section);
          if (pic) stub = ARM_STUB_THUMB1_PIC;
          else stub = thumb2 ? ARM_STUB_THUMB2_LDR_PC_ABS : ARM_STUB_THUMB1_ABS;
        }
      } else {
        if (purecode) warn_purecode(input, input_section);
        warn_interworking(symbol_section, symbol_name, input, "Thumb", "ARM");
        if (pic) {
          if (t == THM_TLS_CALL) stub = table->blx_allowed != 0 ? ARM_STUB_TLS_PIC : ARM_STUB_V4T_THUMB_TLS_PIC;
          else stub = blx_call ? ARM_STUB_PIC_ADD_PC : ARM_STUB_V4T_THUMB_PIC_ADD_PC;
        } else if (blx_call) {
          stub = ARM_STUB_LDR_PC_ABS;
        } else {
          // If the distance is small and only the state change calls for a stub, the form that
          // ends in a direct branch is enough; a distant target needs the full address loaded into
          // PC.
          stub = within(d, -0x3ffffc, 0x400002) ? ARM_STUB_V4T_THUMB_SHORT_B : ARM_STUB_V4T_THUMB_LDR_PC_ABS;
        }
      }
    }
  } else if (arm_branch) {
    if (purecode) warn_purecode(input, input_section);
    if (kind == BRANCH_KIND_THUMB) {
      warn_interworking(symbol_section, symbol_name, input, "ARM", "Thumb");
      // ARM branches count from their own address plus 8, so the forward limit is 0x1fffffc + 8 =
      // 0x2000004, and BLX adds 2 for its halfword bit. JUMP24 and PLT32 get a stub at any
      // distance here, because they cannot switch to Thumb state; CALL can do so as BLX where that
      // is allowed.
      if (!within(d, -0x1fffff8, 0x2000006) || (t == CALL && table->blx_allowed == 0) || t == JUMP24 || t == PLT32) {
        if (pic) stub = table->blx_allowed != 0 ? ARM_STUB_PIC_BX : ARM_STUB_V4T_ARM_PIC_BX;
        else stub = table->blx_allowed != 0 ? ARM_STUB_LDR_PC_ABS : ARM_STUB_V4T_ARM_BX_ABS;
      }
    } else if (!within(d, -0x1fffff8, 0x2000004)) {
      const bool nacl = tt->target_os == ELF_OS_NACL;
      if (pic) stub = t == TLS_CALL ? ARM_STUB_TLS_PIC : nacl ? ARM_STUB_NACL_PIC : ARM_STUB_PIC_ADD_PC;
      else stub = nacl ? ARM_STUB_NACL_ABS : ARM_STUB_LDR_PC_ABS;
    }
  }
  // The caller's branch type changes only along with a chosen stub. Without one the adjusted kind
  // is dropped, and the caller still sees what it passed in.
  if (stub != ARM_STUB_NONE) *branch_type = kind;
  return stub;
}

bool arm_stub_starts_in_thumb(arm_stub_type kind) {
  switch (kind) {
    // There is no stub to ask about, so this is a caller's mistake; it is reported and answered
    // with false.
    case ARM_STUB_NONE: assertion(__LINE__); return false;
    case ARM_STUB_THUMB1_ABS:
    case ARM_STUB_V4T_THUMB_LDR_PC_ABS:
    case ARM_STUB_V4T_THUMB_SHORT_B:
    case ARM_STUB_V4T_THUMB_PIC_ADD_PC:
    case ARM_STUB_THUMB1_PIC:
    case ARM_STUB_V4T_THUMB_TLS_PIC:
    case ARM_STUB_CMSE_SG:
    case ARM_STUB_THUMB2_LDR_PC_ABS:
    case ARM_STUB_THUMB2_MOVW_MOVT: return true;
    default: return false;
  }
}

// The names are printed into buffers sized for the widest ids, indices and addends.
char* arm_build_stub_name(kov_section* input_section, kov_section* symbol_section, elf32_arm_link_entry* entry,
                          const elf_reloc_record* reloc, arm_stub_type kind, const elf32_arm_link_table* table) {
  if (table->stub_groups == nullptr || input_section->id > table->top_section_id) return nullptr;
  // The name starts with the id of the group, not of the input section, so all sections of a group
  // share one stub for the same target, addend and kind.
  const kov_section* group = table->stub_groups[input_section->id].group_section;
  const uint32_t group_id = group != nullptr ? group->id : 0;
  const uint32_t addend = static_cast<uint32_t>(reloc->r_addend);
  const uint32_t t = reloc_type(reloc->r_info);
  int n;
  if (entry != nullptr) {
    // The first call only measures; the second prints with the same format and arguments, so the
    // two must be changed together. Group 0x12, symbol memcpy, addend 0 and kind 3 give
    // \"00000012_memcpy+0_3\"; an addend of -4 is printed as fffffffc.
    n = std::snprintf(nullptr, 0, "%08" PRIx32 "_%s+%" PRIx32 "_%d", group_id, elf_entry_name(&entry->root), addend,
                      static_cast<int>(kind));
  } else {
    // All TLS descriptor calls go to the same kind of target whatever variable they name, so index
    // 0 lets them share a stub. Other local targets are told apart by section id and symbol index,
    // as in \"00000012_1f:5+0_3\".
    uint64_t index = t == TLS_CALL || t == THM_TLS_CALL ? 0 : reloc_symbol(reloc->r_info);
    n = std::snprintf(nullptr, 0, "%08" PRIx32 "_%" PRIx32 ":%" PRIx64 "+%" PRIx32 "_%d", group_id,
                      symbol_section != nullptr ? symbol_section->id : 0, index, addend, static_cast<int>(kind));
  }
  if (n < 0) return nullptr;
  // The name comes from the heap and belongs to the caller, which must free it.
  auto* name = static_cast<char*>(kov_heap_alloc(static_cast<uint64_t>(n) + 1));
  if (name == nullptr) return nullptr;
  if (entry != nullptr) {
    std::snprintf(name, static_cast<size_t>(n) + 1, "%08" PRIx32 "_%s+%" PRIx32 "_%d", group_id,
                  elf_entry_name(&entry->root), addend, static_cast<int>(kind));
  } else {
    uint64_t index = t == TLS_CALL || t == THM_TLS_CALL ? 0 : reloc_symbol(reloc->r_info);
    std::snprintf(name, static_cast<size_t>(n) + 1, "%08" PRIx32 "_%" PRIx32 ":%" PRIx64 "+%" PRIx32 "_%d", group_id,
                  symbol_section != nullptr ? symbol_section->id : 0, index, addend, static_cast<int>(kind));
  }
  return name;
}

// Finds the stub that an earlier sizing pass created and never makes one itself. The section,
// symbol, addend and kind must match those used at creation, or the name differs and the result is
// null.
arm_stub_entry* arm_find_stub_entry(kov_section* input_section, kov_section* symbol_section,
                                    elf32_arm_link_entry* entry, const elf_reloc_record* reloc,
                                    elf32_arm_link_table* table, arm_stub_type kind) {
  if ((input_section->flags & KOV_SEC_CODE) == 0) return nullptr;
  if (std::strncmp(input_section->name, ".zul.sgstubs", 12) == 0) {
    // A secure-gateway veneer must reach its function directly: no stub may stand between them. The link fails
    // (the veneer's relocation is refused), the process goes on.
    uint64_t destination = symbol_section != nullptr && symbol_section->output_section != nullptr
                               ? symbol_section->output_section->vma + symbol_section->output_offset
                               : 0;
    if (entry != nullptr && elf_entry_is_defined(&entry->root)) destination += entry->root.base.u.defined.value;
    const kov_section* out = input_section->output_section;
    kov_report_error("ERROR: CMSE stub (%s section) too far (%#llx) from destination (%#llx)", ".zul.sgstubs",
                     static_cast<unsigned long long>(out != nullptr ? out->vma : 0),
                     static_cast<unsigned long long>(destination));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  if (table->stub_groups == nullptr) return nullptr;
  if (input_section->id > table->top_section_id) {
    assertion(__LINE__);
    return nullptr;
  }
  const kov_section* group = table->stub_groups[input_section->id].group_section;
  // Successive branches to one symbol often want the same stub, so the last result is tried before
  // a name is built. It counts only if the symbol, the group and the kind all agree.
  if (entry != nullptr && entry->last_stub_found != nullptr && entry->last_stub_found->symbol_entry == entry &&
      entry->last_stub_found->group_section == group && entry->last_stub_found->kind == kind)
    return entry->last_stub_found;
  char* name = arm_build_stub_name(input_section, symbol_section, entry, reloc, kind, table);
  if (name == nullptr) return nullptr;
  // The lookup neither creates an entry nor copies the name, so the name can be freed at once.
  auto* stub = reinterpret_cast<arm_stub_entry*>(kov_hash_find(&table->stub_table, name, false, false));
  std::free(name);
  // A failed lookup stores null, which clears the remembered stub and sends the next request
  // through the table again.
  if (entry != nullptr) entry->last_stub_found = stub;
  return stub;
}


