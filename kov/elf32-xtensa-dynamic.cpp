// Xtensa dynamic linking: the link table and its small symbol hooks, the GOT, PLT and TLS counts of the
// relocation scan, the chunked PLT with its GOT-PLT chunks and ".xt.lit.plt", ".got.loc", the sizing and
// finishing of the dynamic sections, and the removal of a dynamic relocation whose literal relaxation deleted.
#include "kov/elf32-xtensa-link.h"

#include "kov/elf-backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Counts, sizes and fills the dynamic linking data of an Xtensa link. The relocation scan counts
// GOT, PLT and TLS uses per symbol, sizing turns those counts into section sizes and allocates
// zeroed contents, and finishing writes addresses and checks that as many relocations were stored
// as were counted. The PLT is split into chunks, each with its own GOT-PLT, because an L32R
// instruction reaches only a limited distance back to its literal. When relaxation deletes a
// literal after sizing, elf_xtensa_drop_dynamic_reloc takes its share out again by the same rules
// that counted it.
constexpr const char* SOURCE = "elf32-xtensa";
void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// An ELF32 relocation with addend: offset, info and addend, four bytes each.
constexpr uint64_t RELA_SIZE = 12;
constexpr uint64_t PLT_ENTRY_SIZE = 16;
constexpr uint64_t GOT_PLT_HEADER = 8;  // two words the dynamic linker fills
constexpr kov_section_flags PLT_FLAGS = 0x10411b;      // alloc, load, read-only, code, contents, in memory, linker-made
constexpr kov_section_flags GOT_PLT_FLAGS = 0x10410b;  // the same without code
constexpr kov_section_flags LIT_PLT_FLAGS = 0x104108;  // read-only, contents, in memory, linker-made; not allocated
constexpr uint64_t DT_XTENSA_GOT_LOC_OFF = 0x70000000;
// Despite its name, finishing stores the number of merged entries here, not a size in bytes.
constexpr uint64_t DT_XTENSA_GOT_LOC_SZ = 0x70000001;

}  // namespace

// -1 means that no ABI was chosen. xtensa_abi_setting then answers 0, which
// elf_xtensa_make_plt_entry takes as the windowed ABI.
int xtensa_abi = -1;
int xtensa_abi_setting() { return xtensa_abi == -1 ? 0 : xtensa_abi; }

// Answers null when the link's table belongs to another target; the identifier is compared before
// the cast, which relies on the ELF table lying at the start of the larger structure.
elf_xtensa_link_table* elf_xtensa_link_table_of(const kov_link_info* info) {
  elf_link_table* t = info != nullptr ? elf_link_table_of(info) : nullptr;
  return t != nullptr && t->target_id == ELF_LAYOUT_XTENSA ? reinterpret_cast<elf_xtensa_link_table*>(t) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The link table

namespace {

// The literal values are this target's own addition, so they are released here, before the generic
// teardown takes the table itself.
void free_link_table(kov_file* output) {
  auto* table = reinterpret_cast<elf_xtensa_link_table*>(kov_link_table_of(output));
  if (table != nullptr && table->elf.target_id == ELF_LAYOUT_XTENSA) {
    xtensa_free_literal_value_table(table->relax.literal_values);
    table->relax.literal_values = nullptr;
  }
  elf_link_hash_table_destroy(output);
}

}  // namespace

kov_hash_entry* elf_xtensa_new_link_entry(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  // A null entry means that this is the outermost constructor, which must allocate room for the
  // full Xtensa entry. Otherwise a caller has already allocated it.
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(elf_xtensa_link_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = elf_link_hash_entry_create(entry, table, name);
  if (entry != nullptr) {
    auto* e = reinterpret_cast<elf_xtensa_link_entry*>(entry);
    // Set after the generic constructor has succeeded, on the part of the entry that it does not
    // know.
    e->tlsfunc_refcount = 0;
    e->tls_kind = XTENSA_GOT_UNKNOWN;
  }
  return entry;
}

// The table knows "_TLS_MODULE_BASE_" from the start: a local-dynamic sequence names it before anything defines it.
kov_link_symbol_table* elf_xtensa_new_link_table(kov_file* output) {
  auto* table = static_cast<elf_xtensa_link_table*>(kov_heap_zalloc(sizeof(elf_xtensa_link_table)));
  if (table == nullptr) return nullptr;
  if (!elf_link_hash_table_setup(&table->elf, output, elf_xtensa_new_link_entry, sizeof(elf_xtensa_link_entry),
                                 ELF_LAYOUT_XTENSA)) {
    // The setup failed, so just the plain memory is given back. After a successful setup the hash
    // table has to be released as well, as further down.
    std::free(table);
    return nullptr;
  }
  table->elf.base.free_table = free_link_table;
  kov_link_symbol_entry* base = kov_link_lookup_symbol(&table->elf.base, "_TLS_MODULE_BASE_", true, false, false);
  if (base == nullptr) {
    kov_hash_table_release(&table->elf.base.table);
    std::free(table);
    return nullptr;
  }
  // The lookup created the entry; marking it as new with no file keeps it from counting as an
  // undefined reference until elf_xtensa_define_tls_base defines it.
  base->state = LINK_SYM_NEW;
  base->u.undefined.file = nullptr;
  elf_entry(base)->seen_outside_elf = 0;
  // Kept in the table so that the scan can recognise this symbol by address instead of by name.
  table->tls_base = elf_xtensa_entry(elf_entry(base));
  table->tls_base->tls_kind = XTENSA_GOT_UNKNOWN;
  table->elf.pltgot_tag_required = true;
  return &table->elf.base;
}

// ---------------------------------------------------------------------------------------------------------------
// Small symbol hooks

int elf_xtensa_dynamic_reloc_class(kov_link_info*, const kov_section*, const elf_reloc_record* reloc) {
  switch (xtensa_reloc_type(*reloc)) {
    case R_XTENSA_RELATIVE: return 1;
    case R_XTENSA_JMP_SLOT: return 4;
    default: return 0;
  }
}

// The exception tables name code of discarded groups on purpose; their relocations are neither reported nor kept.
unsigned elf_xtensa_discarded_reloc_action(kov_section* section) {
  // Zero clears every action bit, among them the pretend bit that relaxation tests before it looks
  // for a kept copy of a discarded section.
  if (section->name != nullptr &&
      (std::strcmp(section->name, ".xt_except_table") == 0 || std::strcmp(section->name, ".xt_except_desc") == 0))
    return 0;
  return elf_discarded_reloc_action_default(section);
}

// Property tables drop their entries of discarded sections themselves (the final link's discard step).
bool elf_xtensa_keep_discarded_relocs(kov_section* section) { return xtensa_names_property_section(section); }

// A property table keeps nothing alive: it only describes the code it names.
kov_section* elf_xtensa_gc_target_section(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                          elf_link_entry* entry, const elf_symbol_record* symbol) {
  if (xtensa_names_property_section(section)) return nullptr;
  uint32_t type = xtensa_reloc_type(*reloc);
  // The two vtable relocations only describe a class layout for garbage collection, so they must
  // not keep their target alive themselves.
  if (entry != nullptr && (type == R_XTENSA_ZUL_VTINHERIT || type == R_XTENSA_ZUL_VTENTRY)) return nullptr;
  return elf_gc_reloc_target_section(section, info, reloc, entry, symbol);
}

void elf_xtensa_fold_indirect_symbol(kov_link_info* info, elf_link_entry* direct, elf_link_entry* indirect) {
  if (elf_xtensa_link_table_of(info) != nullptr && indirect->base.state == LINK_SYM_INDIRECT) {
    elf_xtensa_link_entry* d = elf_xtensa_entry(direct);
    elf_xtensa_link_entry* i = elf_xtensa_entry(indirect);
    // The descriptor-call uses are added up and cleared on the indirect entry, so that they are
    // not counted twice.
    d->tlsfunc_refcount += i->tlsfunc_refcount;
    i->tlsfunc_refcount = 0;
    // The indirect symbol's TLS kind is taken over only when the direct one has no GOT uses of its
    // own that already fixed its kind.
    if (direct->got <= 0) {
      d->tls_kind = i->tls_kind;
      i->tls_kind = XTENSA_GOT_UNKNOWN;
    }
  }
  // Runs last, so the test above sees the direct symbol's GOT count as it was before the fold.
  elf_link_fold_indirect_symbol(info, direct, indirect);
}

namespace {

// A symbol that binds inside a position-independent output still needs its PLT uses relocated: each becomes a
// RELATIVE relocation counted with the GOT uses. Elsewhere nothing is left to relocate at run time.
void convert_local_counts(kov_link_info* info, elf_link_entry* entry) {
  if (elf_output_is_pic(info)) {
    if (entry->plt > 0) {
      // A count at or below zero means no use, so it is raised to zero before adding: -1 GOT and 2
      // PLT uses give 2.
      entry->got = std::max<int64_t>(entry->got, 0) + entry->plt;
      // Clearing the PLT count lets this run twice on a symbol, once when it is hidden and again
      // while sizing, without adding the uses again.
      entry->plt = 0;
    }
  } else {
    entry->got = 0;
    entry->plt = 0;
  }
}

}  // namespace

void elf_xtensa_hide_link_symbol(kov_link_info* info, elf_link_entry* entry, bool force_local) {
  // The counts are converted first, while they still hold what the scan found.
  convert_local_counts(info, entry);
  elf_link_force_symbol_local(info, entry, force_local);
}

// No copy relocations: only a weak alias takes its definition's place.
bool elf_xtensa_settle_symbol(kov_link_info*, elf_link_entry* entry) {
  if (!entry->weak_alias) return true;
  elf_link_entry* definition = elf_strong_alias_of(entry);
  if (definition == nullptr || !elf_entry_is_defined(definition)) {
    // An alias without a usable definition is noted and left as it is; the link goes on.
    assertion(__LINE__);
    return true;
  }
  entry->base.u.defined.section = definition->base.u.defined.section;
  entry->base.u.defined.value = definition->base.u.defined.value;
  return true;
}

bool elf_xtensa_patch_dynamic_symbol(kov_file*, kov_link_info* info, elf_link_entry* entry, elf_symbol_record* symbol) {
  if (symbol == nullptr) return true;
  // The symbol is reached through a PLT entry but defined elsewhere, so the output must list it as
  // undefined. With only weak references its value is cleared too, since a leftover PLT address
  // would make a missing symbol look present.
  if (entry->needs_plt_entry && !entry->defined_by_object) {
    symbol->st_shndx = elf::SHN_UNDEF;
    if (!entry->strong_object_reference) symbol->st_value = 0;
  }
  elf_link_table* table = elf_link_table_of(info);
  const char* name = elf_entry_name(entry);
  // Matched by entry or by name, so the two names are marked absolute even when the table does not
  // record their entries.
  if ((table != nullptr && (entry == table->dynamic_symbol || entry == table->got_symbol)) ||
      (name != nullptr && (std::strcmp(name, "_DYNAMIC") == 0 || std::strcmp(name, "_GLOBAL_OFFSET_TABLE_") == 0)))
    symbol->st_shndx = elf::SHN_ABS;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// PLT chunks

const char* xtensa_plt_chunk_name(kov_file* file, const char* base, uint32_t chunk) {
  // The first chunk uses the plain name and gets the caller's own pointer back; chunk 2 of ".plt"
  // is ".plt.2", allocated in the file's pool.
  if (chunk == 0) return base;
  // A first call measures the length without the terminating zero, hence the extra byte below.
  int n = std::snprintf(nullptr, 0, "%s.%u", base, chunk);
  if (n < 0) return nullptr;
  auto* name = static_cast<char*>(kov_pool_alloc(file, static_cast<uint64_t>(n) + 1));
  if (name != nullptr) std::snprintf(name, static_cast<size_t>(n) + 1, "%s.%u", base, chunk);
  return name;
}

namespace {

// A null answer also means that the chunk was not created; size_plt_chunks uses this to end its
// loop.
kov_section* chunk_section(kov_link_info* info, const char* base, uint32_t chunk, kov_section* first) {
  if (chunk == 0) return first;
  elf_link_table* t = elf_link_table_of(info);
  if (t == nullptr || t->dynamic_object == nullptr) return nullptr;
  const char* name = xtensa_plt_chunk_name(t->dynamic_object, base, chunk);
  return name != nullptr ? kov_find_linker_made_section(t->dynamic_object, name) : nullptr;
}

// Rounds up: with 254 entries per chunk, 254 entries need one chunk, 255 need two, and none need
// none.
uint32_t chunk_count(uint64_t entries) {
  return static_cast<uint32_t>((entries + XTENSA_PLT_ENTRIES_PER_CHUNK - 1) / XTENSA_PLT_ENTRIES_PER_CHUNK);
}

kov_section* make_section(kov_file* file, const char* name, kov_section_flags flags) {
  kov_section* s = kov_add_section_anyhow_flags(file, name, flags);
  // A power of 2, that is four bytes: the literals that PLT code loads must lie on word
  // boundaries, as set_l32r_offset checks.
  if (s != nullptr) s->alignment_power = 2;
  return s;
}

}  // namespace

kov_section* xtensa_plt_chunk_section(kov_link_info* info, uint32_t chunk) {
  elf_link_table* t = elf_link_table_of(info);
  return t != nullptr ? chunk_section(info, ".plt", chunk, t->plt_section) : nullptr;
}

kov_section* xtensa_got_plt_chunk_section(kov_link_info* info, uint32_t chunk) {
  elf_link_table* t = elf_link_table_of(info);
  return t != nullptr ? chunk_section(info, ".got.plt", chunk, t->got_plt_section) : nullptr;
}

bool elf_xtensa_make_plt_chunks(kov_link_info* info, uint32_t count) {
  elf_link_table* t = elf_link_table_of(info);
  if (t == nullptr || t->dynamic_object == nullptr) return false;
  // Up to 253 entries just the first chunk is needed, and the generic code makes that one.
  if (count <= XTENSA_PLT_ENTRIES_PER_CHUNK - 1) return true;
  kov_file* dyn = t->dynamic_object;
  // Goes down from the highest chunk and stops at the first that exists, since all below it were
  // made earlier. A count of 600 makes chunks 2 and 1; a count of 254 already makes chunk 1, which
  // sizing empties if it stays unused.
  for (uint32_t k = count / XTENSA_PLT_ENTRIES_PER_CHUNK; k >= 1; --k) {
    if (xtensa_plt_chunk_section(info, k) != nullptr) break;
    const char* plt_name = xtensa_plt_chunk_name(dyn, ".plt", k);
    const char* got_name = xtensa_plt_chunk_name(dyn, ".got.plt", k);
    if (plt_name == nullptr || got_name == nullptr) return false;
    if (make_section(dyn, plt_name, PLT_FLAGS) == nullptr || make_section(dyn, got_name, GOT_PLT_FLAGS) == nullptr)
      return false;
  }
  return true;
}

// May run after part of the inputs were scanned, so it makes the chunks for the PLT uses counted
// up to now. From then on the scan adds further chunks itself.
bool elf_xtensa_make_dynamic_sections(kov_file* dynamic_object, kov_link_info* info) {
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return false;
  // Must come first: the chunks and the flags below depend on the sections it makes.
  if (!elf_link_make_plt_dynbss_sections(dynamic_object, info)) return false;
  if (!elf_xtensa_make_plt_chunks(info, table->plt_reloc_count)) return false;
  // The GOT-PLT chunks hold the literals of the PLT entries: read-only once the dynamic linker filled them.
  if (table->elf.got_plt_section == nullptr) return false;
  table->elf.got_plt_section->flags = GOT_PLT_FLAGS;
  table->got_loc = make_section(dynamic_object, ".got.loc", GOT_PLT_FLAGS);
  table->lit_plt = make_section(dynamic_object, ".xt.lit.plt", LIT_PLT_FLAGS);
  return table->got_loc != nullptr && table->lit_plt != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The relocation scan

namespace {

// The kinds a symbol is reached as; false after the message for a symbol reached both as normal and TLS data.
bool merge_tls_kind(uint8_t old_kind, uint8_t asked, uint8_t* merged) {
  const bool old_gd = (old_kind & XTENSA_GOT_TLS_GD) != 0, old_ie = (old_kind & XTENSA_GOT_TLS_IE) != 0;
  const bool asked_gd = (asked & XTENSA_GOT_TLS_GD) != 0, asked_ie = (asked & XTENSA_GOT_TLS_IE) != 0;
  // The cases are tried in order. An unknown kind takes what is asked; general dynamic followed by
  // initial exec becomes initial exec, and the reverse order keeps it. Normal data mixed with
  // either TLS kind fails.
  if (old_ie && asked_ie) *merged = old_kind | XTENSA_GOT_TLS_IE;
  else if (old_kind == asked || old_kind == XTENSA_GOT_UNKNOWN) *merged = asked;
  else if (!old_gd) {
    if (!(old_ie && asked_gd)) return false;
    *merged = old_kind;
  } else if (asked_ie) *merged = XTENSA_GOT_TLS_IE;  // initial exec wins over general dynamic
  else if (!asked_gd) return false;
  else *merged = old_ie ? old_kind : static_cast<uint8_t>(old_kind | asked);
  return true;
}

// The per-file arrays over the local symbols, made zero-filled on first need.
bool local_arrays(kov_file* file, uint64_t locals) {
  elf_file_data* d = elf_data(file);
  elf_xtensa_file_data* x = elf_xtensa_data(file);
  if (d->local_got != nullptr && x->local_tls_kinds != nullptr && x->local_tlsfunc_refcounts != nullptr) return true;
  // At least one element, so that a file without local symbols still gets non-null arrays and is
  // not allocated for again.
  uint64_t n = std::max<uint64_t>(locals, 1);
  d->local_got = kov_pool_zalloc(file, n * sizeof(int64_t));
  x->local_tls_kinds = static_cast<xtensa_tls_kind*>(kov_pool_zalloc(file, n));
  x->local_tlsfunc_refcounts = static_cast<int64_t*>(kov_pool_zalloc(file, n * sizeof(int64_t)));
  return d->local_got != nullptr && x->local_tls_kinds != nullptr && x->local_tlsfunc_refcounts != nullptr;
}

// A global count starts from the table's "none" value: it becomes 1 on the first use.
void count_global(int64_t* count) { *count = *count <= 0 ? 1 : *count + 1; }

}  // namespace

// Counts what each relocation will need at run time, on the global entry or in the file's local
// arrays. Nothing is sized yet, because whether a symbol can be overridden is settled later.
bool elf_xtensa_scan_relocs(kov_file* file, kov_link_info* info, kov_section* section, const elf_reloc_record* relocs) {
  if (elf_output_is_relocatable(info)) return true;
  if (elf_xtensa_data(file) == nullptr) {
    assertion(__LINE__);
    return true;
  }
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return false;
  if (relocs == nullptr) return true;
  elf_file_data* d = elf_data(file);
  const uint64_t locals = xtensa_local_symbol_count(file);
  const elf_size_ops* ops = elf_size(file);
  // A zero symbol size would divide by zero; the count is then zero and the local symbols alone
  // limit the index.
  const uint64_t symbols = ops->symbol_size != 0 ? d->symtab_header.sh_size / ops->symbol_size : 0;
  const bool pic = elf_output_is_pic(info);
  for (uint64_t i = 0; i < section->reloc_count; ++i) {
    const elf_reloc_record& r = relocs[i];
    const uint64_t index = xtensa_reloc_symbol(r);
    const uint32_t type = xtensa_reloc_type(r);
    // Checked before the index is used on either the local arrays or the entry list.
    if (index >= std::max(symbols, locals)) {
      kov_report_error("%pB: bad symbol index: %d", file, static_cast<int>(index));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    elf_link_entry* h = nullptr;
    if (index >= locals) {
      h = d->symbol_entries != nullptr ? d->symbol_entries[index - locals] : nullptr;
      if (h == nullptr) {
        kov_report_error("%pB: bad symbol index: %d", file, static_cast<int>(index));
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      // Counts go to the symbol at the end of an indirection, the one that sizing looks at.
      h = elf_follow_links(h);
    } else if (!local_arrays(file, locals)) {
      return false;
    }
    elf_xtensa_file_data* x = elf_xtensa_data(file);
    auto* local_got = static_cast<int64_t*>(d->local_got);
    uint8_t asked = 0;
    bool counts_got = false, counts_tlsfunc = false;
    switch (type) {
      case R_XTENSA_32:
        asked = XTENSA_GOT_NORMAL;
        counts_got = true;
        break;
      case R_XTENSA_PLT:
        asked = XTENSA_GOT_NORMAL;
        // A global symbol gets a PLT use, and the chunk for it is made at once if the dynamic
        // sections exist. A local symbol needs no PLT entry, so its use counts as an ordinary GOT
        // use.
        if (h != nullptr) {
          count_global(&h->plt);
          h->needs_plt_entry = 1;
          table->plt_reloc_count += 1;
          if (table->elf.dynamic_sections_made && !elf_xtensa_make_plt_chunks(info, table->plt_reloc_count))
            return false;
        } else {
          counts_got = true;
        }
        break;
      case R_XTENSA_TLSDESC_FN:
        asked = pic ? XTENSA_GOT_TLS_GD : XTENSA_GOT_TLS_IE;
        // Only position-independent output keeps the descriptor function; elsewhere the access
        // becomes initial exec and this relocation needs no slot. The separate count lets sizing
        // subtract these uses if the symbol ends up as initial exec after all.
        counts_got = counts_tlsfunc = pic;
        break;
      case R_XTENSA_TLSDESC_ARG:
        asked = pic ? XTENSA_GOT_TLS_GD : XTENSA_GOT_TLS_IE;
        // An executable still needs the thread offset of a global symbol, except for the module
        // base.
        counts_got = pic || (h != nullptr && &h->base != &table->tls_base->elf.base);
        break;
      case R_XTENSA_TLS_DTPOFF:
        // Settles the kind of access but adds no use of its own.
        asked = pic ? XTENSA_GOT_TLS_GD : XTENSA_GOT_TLS_IE;
        break;
      case R_XTENSA_TLS_TPOFF:
        asked = XTENSA_GOT_TLS_IE;
        counts_got = h != nullptr || pic;
        // A fixed offset from the thread pointer works only with the TLS block laid out at program
        // start, which this flag tells the dynamic linker.
        if (pic) info->flags |= elf::DF_STATIC_TLS;
        break;
      case R_XTENSA_ZUL_VTINHERIT:
        if (!elf_gc_note_vtinherit(file, section, h, r.r_offset)) return false;
        // The vtable relocations go on to the next record, since they say nothing about how the
        // symbol's data is reached.
        continue;
      case R_XTENSA_ZUL_VTENTRY:
        if (!elf_gc_note_vtentry(file, section, h, static_cast<uint64_t>(r.r_addend))) return false;
        continue;
      default: continue;
    }
    if (counts_got) {
      if (h != nullptr) count_global(&h->got);
      else local_got[index] += 1;
    }
    if (counts_tlsfunc) {
      if (h != nullptr) elf_xtensa_entry(h)->tlsfunc_refcount += 1;
      else x->local_tlsfunc_refcounts[index] += 1;
    }
    // Local kinds are held in an array of one byte per symbol, so both cases can be read and
    // written through the same pointer.
    uint8_t* kind = h != nullptr ? &elf_xtensa_entry(h)->tls_kind : reinterpret_cast<uint8_t*>(&x->local_tls_kinds[index]);
    uint8_t merged = 0;
    if (!merge_tls_kind(*kind, asked, &merged)) {
      kov_report_error("%pB: `%s' accessed both as normal and thread local symbol", file,
                       h != nullptr ? elf_entry_name(h) : "<local>");
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    *kind = merged;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// "_TLS_MODULE_BASE_"

bool elf_xtensa_define_tls_base(kov_file*, kov_link_info* info) {
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return false;
  kov_section* tls = table->elf.tls_section;
  elf_xtensa_link_entry* base = table->tls_base;
  // The symbol is defined only if the output has TLS data and some relocation asked for it as TLS.
  if (tls == nullptr || base == nullptr || (base->tls_kind & (XTENSA_GOT_TLS_GD | XTENSA_GOT_TLS_IE)) == 0) return true;
  base->elf.type = elf::STT_TLS;
  kov_link_symbol_entry* e = &base->elf.base;
  const bool collect = (elf_output_hooks(info)->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0;
  // Defined at offset 0 of the TLS section; passing the existing entry makes the definition land
  // on the one the scan counted on.
  if (!_kov_generic_link_add_one_symbol(info, tls->owner, "_TLS_MODULE_BASE_", KOV_SYM_LOCAL, tls, 0, nullptr, false,
                                        collect, &e))
    return false;
  elf_link_entry* h = elf_entry(e);
  h->defined_by_object = 1;
  // The lowest two bits hold the visibility and are replaced; the others stay. Hidden and forced
  // local, the name does not leave the output.
  h->other = static_cast<uint8_t>((h->other & ~3u) | elf::STV_HIDDEN);
  elf_link_make_local(info, h, true);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Sizing

namespace {

// Takes the descriptor-call uses out of a GOT count, stopping at zero: 3 uses with 1 such call
// leave 2.
void drop_tlsfunc_uses(int64_t* got, int64_t tlsfunc) {
  if (*got < tlsfunc) assertion(__LINE__);
  *got = std::max<int64_t>(*got - tlsfunc, 0);
}

}  // namespace

// Called for each symbol of the table. It adds to the two relocation sections, so it must run
// exactly once per symbol for one sizing.
bool elf_xtensa_count_symbol_dynrelocs(kov_link_symbol_entry* generic, void* data) {
  auto* info = static_cast<kov_link_info*>(data);
  // Its counts were already folded into the symbol it stands for.
  if (generic->state == LINK_SYM_INDIRECT) return true;
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_entry* h = elf_entry(generic);
  elf_xtensa_link_entry* x = elf_xtensa_entry(h);
  // Under initial exec the descriptor calls need no GOT slot of their own.
  if ((x->tls_kind & XTENSA_GOT_TLS_IE) != 0) drop_tlsfunc_uses(&h->got, x->tlsfunc_refcount);
  // A symbol that binds inside the output needs no PLT entry. If it is also weak and undefined, it
  // resolves to zero and needs no relocation at all.
  if (!elf_symbol_is_preemptible(h, info, false)) {
    convert_local_counts(info, h);
    if (h->base.state == LINK_SYM_UNDEFINED_WEAK) return true;
  }
  if (h->plt > 0 && table->elf.plt_reloc_section != nullptr)
    table->elf.plt_reloc_section->size += RELA_SIZE * static_cast<uint64_t>(h->plt);
  if (h->got > 0 && table->elf.got_reloc_section != nullptr)
    table->elf.got_reloc_section->size += RELA_SIZE * static_cast<uint64_t>(h->got);
  return true;
}

namespace {

bool is_xtensa_object(const kov_file* f) { return elf_xtensa_data(f) != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0; }

// The relocations of the local symbols that a position-independent output relocates at run time.
void size_local_relocs(kov_link_info* info, kov_section* srelgot) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    // No local array means that the scan met no relocation against a local symbol in this file.
    if (!is_xtensa_object(f) || elf_data(f)->local_got == nullptr) continue;
    auto* got = static_cast<int64_t*>(elf_data(f)->local_got);
    elf_xtensa_file_data* x = elf_xtensa_data(f);
    uint64_t locals = xtensa_local_symbol_count(f);
    for (uint64_t i = 0; i < locals; ++i) {
      // Same correction as for global symbols: under initial exec, the descriptor calls need no
      // slot.
      if (x->local_tls_kinds != nullptr && (x->local_tls_kinds[i] & XTENSA_GOT_TLS_IE) != 0 &&
          x->local_tlsfunc_refcounts != nullptr)
        drop_tlsfunc_uses(&got[i], x->local_tlsfunc_refcounts[i]);
      if (got[i] > 0) srelgot->size += RELA_SIZE * static_cast<uint64_t>(got[i]);
    }
  }
}

// Each chunk of at most 254 entries has its PLT, its GOT-PLT with two reserved words and one word per entry,
// its pair of RTLD relocations and its literal-table entry.
void size_plt_chunks(kov_link_info* info, elf_xtensa_link_table* table) {
  // The number of entries is read back from the size of ".rela.plt", so all symbols must have been
  // counted before. For 300 entries the chunks hold 254 and 46: PLTs of 4064 and 736 bytes,
  // GOT-PLTs of 1024 and 192.
  const uint64_t entries = table->elf.plt_reloc_section->size / RELA_SIZE;
  const uint32_t chunks = chunk_count(entries);
  for (uint32_t k = 0;; ++k) {
    kov_section* plt = xtensa_plt_chunk_section(info, k);
    if (plt == nullptr) break;
    kov_section* gotplt = xtensa_got_plt_chunk_section(info, k);
    if (gotplt == nullptr) {
      assertion(__LINE__);
      break;
    }
    // A chunk made during the scan but not needed now gets size zero, and
    // allocate_dynamic_contents leaves it out of the output.
    if (k >= chunks) {
      plt->size = 0;
      gotplt->size = 0;
      continue;
    }
    uint64_t in_chunk = std::min<uint64_t>(entries - uint64_t{k} * XTENSA_PLT_ENTRIES_PER_CHUNK, XTENSA_PLT_ENTRIES_PER_CHUNK);
    plt->size = PLT_ENTRY_SIZE * in_chunk;
    gotplt->size = GOT_PLT_HEADER + 4 * in_chunk;
    table->elf.got_reloc_section->size += 2 * RELA_SIZE;
    // One literal-table entry: the address and the size of the chunk's GOT-PLT.
    table->lit_plt->size += 8;
  }
}

// ".got.loc" holds the output's merged literal table: as large as the literal tables of the inputs.
uint64_t literal_table_bytes(kov_link_info* info, elf_xtensa_link_table* table) {
  // Starts with the PLT's own literal table, which the loop then skips, so that it counts once
  // even if its file is among the inputs.
  uint64_t bytes = table->lit_plt->size;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (elf_xtensa_data(f) == nullptr || (f->flags & KOV_FILE_DYNAMIC) != 0) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if (s != table->lit_plt && xtensa_is_literal_table_name(s->name) && !kov_is_discarded_section(s))
        bytes += s->size;
  }
  return bytes;
}

// Names the linker-made sections, besides the relocation sections, that get contents here or are
// excluded when empty.
bool is_chunk_name(const char* name) {
  return std::strncmp(name, ".plt.", 5) == 0 || std::strncmp(name, ".got.plt.", 9) == 0 || std::strcmp(name, ".got") == 0 ||
         std::strcmp(name, ".plt") == 0 || std::strcmp(name, ".got.plt") == 0 || std::strcmp(name, ".xt.lit.plt") == 0 ||
         std::strcmp(name, ".got.loc") == 0;
}

// Empty linker-made sections leave the output; the others get zeroed contents to fill.
bool allocate_dynamic_contents(elf_xtensa_link_table* table, kov_file* dyn, bool* relocations) {
  for (kov_section* s = dyn->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_LINKER_CREATED) == 0 || s->name == nullptr) continue;
    if (std::strncmp(s->name, ".rela", 5) == 0) {
      if (s->size == 0) {
        s->flags |= KOV_SEC_EXCLUDE;
        continue;
      }
      // Reported to the caller for the choice of dynamic tags; other relocation sections do not
      // count for this.
      if (s == table->elf.plt_reloc_section || s == table->elf.got_reloc_section) *relocations = true;
      // The count restarts at zero and serves as the number of records stored so far. Finishing
      // compares it with the size.
      s->reloc_count = 0;
    } else if (is_chunk_name(s->name)) {
      if (s->size == 0) {
        s->flags |= KOV_SEC_EXCLUDE;
        continue;
      }
    } else {
      continue;
    }
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
    s->contents = static_cast<uint8_t*>(kov_pool_zalloc(dyn, s->size));
    if (s->contents == nullptr) return false;
  }
  return true;
}

}  // namespace

// The steps build on each other: symbols and locals fill the relocation sections, the PLT chunks
// follow from ".rela.plt", ".got.loc" from the literal tables, and contents are allocated once all
// sizes are known.
bool elf_xtensa_size_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table& t = table->elf;
  kov_file* dyn = t.dynamic_object;
  if (dyn == nullptr) kov_internal_abort(SOURCE, __LINE__, "elf_xtensa_size_dynamic_sections");
  uint32_t chunks = 0;
  if (t.dynamic_sections_made) {
    if (t.got_reloc_section == nullptr || t.plt_reloc_section == nullptr || t.got_section == nullptr ||
        table->lit_plt == nullptr || table->got_loc == nullptr) {
      assertion(__LINE__);
      return false;
    }
    if (elf_output_is_executable(info) && !info->nointerp) {
      static constexpr char INTERPRETER[] = "/lib/ld.so";
      kov_section* interp = kov_find_linker_made_section(dyn, ".interp");
      if (interp == nullptr) kov_internal_abort(SOURCE, __LINE__, "elf_xtensa_size_dynamic_sections");
      // The size of the array includes the terminating zero, which the interpreter path needs.
      interp->size = sizeof INTERPRETER;
      interp->contents = static_cast<uint8_t*>(kov_pool_alloc(dyn, interp->size));
      if (interp->contents == nullptr) return false;
      std::memcpy(interp->contents, INTERPRETER, sizeof INTERPRETER);
    }
    // A single word; finishing stores the address of ".dynamic" in it.
    t.got_section->size = 4;
    kov_link_walk_symbols(&t.base, elf_xtensa_count_symbol_dynrelocs, info);
    if (elf_output_is_pic(info)) size_local_relocs(info, t.got_reloc_section);
    // Reset because size_plt_chunks adds to it, and literal_table_bytes reads the total
    // afterwards.
    table->lit_plt->size = 0;
    size_plt_chunks(info, table);
    chunks = chunk_count(t.plt_reloc_section->size / RELA_SIZE);
    table->got_loc->size = literal_table_bytes(info, table);
  }
  bool relocations = false;
  if (!allocate_dynamic_contents(table, dyn, &relocations)) return false;
  if (!t.dynamic_sections_made) return true;
  // One RTLD pair per chunk heads ".rela.got"; finishing gives them their chunk's addresses.
  for (uint32_t k = 0; k < chunks; ++k) {
    // Placeholders without an address. Stored before any other record, they take the first slots,
    // where finish_plt_chunks looks for them.
    elf_reloc_record rtld{0, xtensa_reloc_info(0, R_XTENSA_RTLD), 0};
    if (!elf_store_next_rela(output, t.got_reloc_section, &rtld) ||
        !elf_store_next_rela(output, t.got_reloc_section, &rtld))
      return false;
  }
  // The two Xtensa tags are added with value zero to reserve their places; rewrite_dynamic_entries
  // fills them in.
  return elf_link_add_standard_dynamic_tags(output, info, relocations) &&
         elf_link_append_dynamic_entry(info, DT_XTENSA_GOT_LOC_OFF, 0) &&
         elf_link_append_dynamic_entry(info, DT_XTENSA_GOT_LOC_SZ, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// PLT entries

namespace {

// entry a1, 32; l32r a8, GOT-PLT word 0; l32r a10, word 1; l32r a11, the entry's literal; jx a8 (and the call0
// form without the entry).
constexpr uint8_t PLT_WINDOWED_LE[16] = {0x36, 0x41, 0x00, 0x81, 0x00, 0x00, 0xa1, 0x00,
                                         0x00, 0xb1, 0x00, 0x00, 0xa0, 0x08, 0x00, 0x00};
// This form lacks the three-byte entry instruction, so its first L32R is at byte 0, where the
// windowed form has it at byte 3. The zero bytes after each L32R opcode are filled in by
// set_l32r_offset.
constexpr uint8_t PLT_CALL0_LE[16] = {0x81, 0x00, 0x00, 0xa1, 0x00, 0x00, 0xb1, 0x00,
                                      0x00, 0xa0, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t PLT_WINDOWED_BE[16] = {0x6c, 0x10, 0x04, 0x18, 0x00, 0x00, 0x1a, 0x00,
                                         0x00, 0x1b, 0x00, 0x00, 0x0a, 0x80, 0x00, 0x00};
constexpr uint8_t PLT_CALL0_BE[16] = {0x18, 0x00, 0x00, 0x1a, 0x00, 0x00, 0x1b, 0x00,
                                      0x00, 0x0a, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};

// The L32R field: the distance from the instruction (rounded up past it to a word) to the literal, in words.
void set_l32r_offset(kov_file* output, uint8_t* insn, uint64_t address, uint64_t literal) {
  if (literal % 4 != 0) assertion(__LINE__);
  // From an instruction at 0x1003 to a literal at 0xff0: the base rounds up to 0x1004, the
  // distance is -0x14, and the field gets -5, stored as 0xfffb.
  int64_t distance = static_cast<int64_t>(literal) - static_cast<int64_t>((address + 3) & ~uint64_t{3});
  // The field is 16 bits of words and always points backwards, so a literal must lie before the
  // code and at most 256 KB away. This is why each chunk has its own literals.
  if (distance < -0x40000 || distance > -1) assertion(__LINE__);
  output->target->store_data_16(static_cast<uint64_t>(distance / 4), insn + 1);
}

}  // namespace

// Fills one PLT entry and its GOT-PLT word, and answers the entry's address, or 0 if its chunk is
// missing or too small. Needs the output addresses of both sections to be final.
uint64_t elf_xtensa_make_plt_entry(kov_link_info* info, kov_file* output, uint32_t index) {
  // With 254 entries per chunk, index 300 is entry 46 of chunk 1.
  const uint32_t chunk = index / XTENSA_PLT_ENTRIES_PER_CHUNK, entry = index % XTENSA_PLT_ENTRIES_PER_CHUNK;
  kov_section* plt = xtensa_plt_chunk_section(info, chunk);
  kov_section* gotplt = xtensa_got_plt_chunk_section(info, chunk);
  if (plt == nullptr || gotplt == nullptr || plt->contents == nullptr || gotplt->contents == nullptr ||
      PLT_ENTRY_SIZE * (entry + 1) > plt->size || GOT_PLT_HEADER + 4 * (uint64_t{entry} + 1) > gotplt->size) {
    assertion(__LINE__);
    return 0;
  }
  // Until it is bound, the word holds the byte offset of the entry's relocation in ".rela.plt":
  // 3600 for index 300.
  output->target->store_data_32(uint64_t{index} * RELA_SIZE, gotplt->contents + GOT_PLT_HEADER + 4 * entry);
  const bool big = output->target->data_order == KOV_BIG_ENDIAN;
  const bool windowed = xtensa_abi_setting() == 0;
  const uint8_t* templ = big ? (windowed ? PLT_WINDOWED_BE : PLT_CALL0_BE) : (windowed ? PLT_WINDOWED_LE : PLT_CALL0_LE);
  uint8_t* at = plt->contents + PLT_ENTRY_SIZE * entry;
  std::memcpy(at, templ, PLT_ENTRY_SIZE);
  const uint64_t address = xtensa_output_address(plt) + PLT_ENTRY_SIZE * entry;
  const uint64_t words = xtensa_output_address(gotplt);
  // The windowed form starts with a three-byte instruction, so the three loads begin behind it.
  const uint64_t first = windowed ? 3 : 0;
  set_l32r_offset(output, at + first, address + first, words);
  set_l32r_offset(output, at + first + 3, address + first + 3, words + 4);
  // The first two loads share the chunk's reserved words; this one reads the word written above,
  // behind the header.
  set_l32r_offset(output, at + first + 6, address + first + 6, words + GOT_PLT_HEADER + 4 * entry);
  return address;
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing

namespace {

bool finish_failed(const char* what) {
  kov_report_error("internal inconsistency in %s", what);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// The RTLD pair of each chunk and the chunk's literal-table entry.
bool finish_plt_chunks(kov_file* output, kov_link_info* info, elf_xtensa_link_table* table) {
  elf_link_table& t = table->elf;
  kov_section* srelgot = t.got_reloc_section;
  kov_section* lit = table->lit_plt;
  if (lit == nullptr || srelgot == nullptr || srelgot->contents == nullptr) {
    assertion(__LINE__);
    return true;
  }
  const elf_size_ops* ops = elf_size(output);
  // Counted in the same way as in sizing, so both steps agree on the number of chunks.
  const uint64_t entries = t.plt_reloc_section->size / RELA_SIZE;
  const uint32_t chunks = chunk_count(entries);
  const uint64_t relocs = srelgot->size / RELA_SIZE;
  uint64_t next = 0;
  // Decodes one stored record and tells whether it is one of the placeholders.
  auto rtld_at = [&](uint64_t i, elf_reloc_record* r) {
    ops->decode_rela(output, srelgot->contents + i * RELA_SIZE, r);
    return xtensa_reloc_type(*r) == R_XTENSA_RTLD;
  };
  elf_reloc_record r{};
  while (next < relocs && !rtld_at(next, &r)) ++next;
  if (next == relocs) {
    assertion(__LINE__);
    return true;
  }
  for (uint32_t k = 0; k < chunks; ++k) {
    kov_section* gotplt = xtensa_got_plt_chunk_section(info, k);
    // Both the relocation pair and the eight bytes of the literal table must lie within their
    // sections before anything is written for this chunk.
    if (gotplt == nullptr || next + 2 > relocs || 8 * (uint64_t{k} + 1) > lit->size || lit->contents == nullptr) {
      assertion(__LINE__);
      return true;
    }
    const uint64_t address = xtensa_output_address(gotplt);
    for (uint64_t word = 0; word < 2; ++word, ++next) {
      if (!rtld_at(next, &r)) assertion(__LINE__);
      // The pair covers the two reserved words: the first has addend 1 at the start of the
      // GOT-PLT, the second addend 2 four bytes further.
      elf_reloc_record rtld{address + 4 * word, xtensa_reloc_info(0, R_XTENSA_RTLD), static_cast<int64_t>(word + 1)};
      ops->encode_rela(output, &rtld, srelgot->contents + next * RELA_SIZE);
    }
    uint64_t in_chunk = std::min<uint64_t>(entries - uint64_t{k} * XTENSA_PLT_ENTRIES_PER_CHUNK, XTENSA_PLT_ENTRIES_PER_CHUNK);
    output->target->store_data_32(address, lit->contents + 8 * k);
    // The range covers the reserved words too: 46 entries give 8 + 184 = 192 bytes, the same as
    // the chunk's GOT-PLT size.
    output->target->store_data_32(GOT_PLT_HEADER + 4 * in_chunk, lit->contents + 8 * k + 4);
  }
  // Written to the output now, because finish_got_loc reads the whole literal table back from
  // there.
  if (lit->output_section != nullptr && !kov_is_absolute_section(lit->output_section) &&
      !kov_write_section_contents(output, lit->output_section, lit->contents, lit->output_offset, lit->size))
    return false;
  // The bytes are already in the output, so the section no longer presents itself as having
  // contents to write.
  lit->flags &= ~KOV_SEC_HAS_CONTENTS;
  return true;
}

// The output's literal table, merged (adjacent ranges folded, empty ones dropped), is copied into ".got.loc" for
// the dynamic linker. Answers the number of merged entries through `merged`.
bool finish_got_loc(kov_file* output, elf_xtensa_link_table* table, uint64_t* merged) {
  *merged = 0;
  kov_section* got_loc = table->got_loc;
  if (got_loc == nullptr) {
    assertion(__LINE__);
    return true;
  }
  kov_section* lit = kov_find_section_by_name(output, XTENSA_LIT_SECTION_NAME);
  if (lit == nullptr || lit->size == 0) return true;
  if (lit->size % 8 != 0) assertion(__LINE__);
  // ".got.loc" was sized from the input tables, and relaxation kept it in step. A difference means
  // that a table changed without that, and the copy below would not fit.
  if (lit->size != got_loc->size) {
    kov_report_error("internal inconsistency in size of .got.loc section");
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  std::vector<uint8_t> bytes(lit->size);
  // Without this flag the contents are read from the output rather than from a buffer in memory.
  lit->flags &= ~KOV_SEC_IN_MEMORY;
  if (!kov_read_section_contents(output, lit, bytes.data(), 0, lit->size)) return false;
  std::vector<xtensa_property_entry> entries;
  for (uint64_t at = 0; at + 8 <= bytes.size(); at += 8)
    entries.push_back({output->target->load_data_u32(&bytes[at]), output->target->load_data_u32(&bytes[at + 4]), 0});
  // Folding compares each entry only with the one kept last, so neighbours in memory must stand
  // next to each other.
  std::sort(entries.begin(), entries.end(), [](const xtensa_property_entry& a, const xtensa_property_entry& b) {
    return xtensa_property_entry_order(&a, &b) < 0;
  });
  std::vector<xtensa_property_entry> kept;
  // Entries of 8 bytes at 0x100, 4 bytes at 0x108 and none at 0x200 become a single one of 12
  // bytes at 0x100.
  for (const xtensa_property_entry& e : entries) {
    if (e.size == 0) continue;
    if (!kept.empty() && kept.back().address + kept.back().size == e.address) kept.back().size += e.size;
    else kept.push_back(e);
  }
  // The table keeps its size, so the room freed by folding is left as zeros behind the kept
  // entries.
  std::fill(bytes.begin(), bytes.end(), 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    output->target->store_data_32(kept[i].address, &bytes[8 * i]);
    output->target->store_data_32(kept[i].size, &bytes[8 * i + 4]);
  }
  // The output's own table gets the merged form too, so that it and ".got.loc" hold the same
  // bytes.
  if (!kov_write_section_contents(output, lit, bytes.data(), 0, bytes.size())) return false;
  if (got_loc->contents == nullptr || got_loc->size < bytes.size()) {
    assertion(__LINE__);
    return true;
  }
  std::memcpy(got_loc->contents, bytes.data(), bytes.size());
  *merged = kept.size();
  return true;
}

void rewrite_dynamic_entries(kov_file* output, elf_xtensa_link_table* table, kov_section* dynamic, uint64_t merged) {
  const elf_size_ops* ops = elf_size(output);
  const uint64_t size = ops->dyn_size;
  const elf_link_table& t = table->elf;
  // A section that was not made gives address 0.
  auto address = [](const kov_section* s) { return s != nullptr ? xtensa_output_address(s) : 0; };
  for (uint64_t at = 0; dynamic->contents != nullptr && at + size <= dynamic->size; at += size) {
    elf_dyn_record d{};
    ops->decode_dyn(output, dynamic->contents + at, &d);
    switch (d.d_tag) {
      case elf::DT_PLTRELSZ: d.d_val = t.plt_reloc_section != nullptr ? t.plt_reloc_section->size : 0; break;
      case elf::DT_PLTGOT: d.d_val = address(t.got_section); break;
      case elf::DT_JMPREL: d.d_val = address(t.plt_reloc_section); break;
      case DT_XTENSA_GOT_LOC_OFF: d.d_val = address(table->got_loc); break;
      // The count of entries left after folding, as found by finish_got_loc, so the zeros behind
      // them are not included.
      case DT_XTENSA_GOT_LOC_SZ: d.d_val = merged; break;
      // Goes on with the next record of the loop, so tags of other kinds are not written back.
      default: continue;
    }
    ops->encode_dyn(output, &d, dynamic->contents + at);
  }
}

}  // namespace

bool elf_xtensa_finish_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf_link_table* generic = elf_link_table_of(info);
  if (generic == nullptr || !generic->dynamic_sections_made) return true;
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table& t = table->elf;
  kov_section* dynamic = elf_dynamic_object_section(info, ".dynamic");
  if (dynamic == nullptr) assertion(__LINE__);
  if (t.got_section != nullptr && t.got_section->contents != nullptr) {
    if (t.got_section->size != 4) assertion(__LINE__);
    output->target->store_data_32(dynamic != nullptr ? xtensa_output_address(dynamic) : 0, t.got_section->contents);
  }
  // Comes before finish_got_loc, which needs the PLT's literal entries in the output.
  if (t.plt_reloc_section != nullptr && t.plt_reloc_section->size != 0 && !finish_plt_chunks(output, info, table))
    return false;
  // Every dynamic relocation the sizing counted was written: a difference is a fault of the link, reported.
  if (t.got_reloc_section != nullptr && t.got_reloc_section->reloc_count * RELA_SIZE != t.got_reloc_section->size)
    return finish_failed("the relocations of .rela.got");
  if (t.plt_reloc_section != nullptr && t.plt_reloc_section->reloc_count * RELA_SIZE != t.plt_reloc_section->size)
    return finish_failed("the relocations of .rela.plt");
  if (elf_output_is_relocatable(info)) assertion(__LINE__);
  uint64_t merged = 0;
  if (!finish_got_loc(output, table, &merged)) return false;
  // Last, since it needs the number of merged entries.
  if (dynamic != nullptr) rewrite_dynamic_entries(output, table, dynamic, merged);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// A literal with a dynamic relocation that relaxation removed

void elf_xtensa_drop_dynamic_reloc(kov_link_info* info, kov_file* file, kov_section* section,
                                   const elf_reloc_record* reloc) {
  const uint32_t type = xtensa_reloc_type(*reloc);
  // Only these two types lead to a relocation for a data word, and only in a section that is
  // loaded.
  if ((type != R_XTENSA_32 && type != R_XTENSA_PLT) || (section->flags & KOV_SEC_ALLOC) == 0) return;
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  if (table == nullptr) return;
  elf_link_table& t = table->elf;
  elf_link_entry* h = xtensa_global_entry(file, xtensa_reloc_symbol(*reloc));
  const bool preemptible = elf_symbol_is_preemptible(h, info, false);
  kov_section* srel = nullptr;
  bool plt_slot = false;
  // Follows the rule of elf_xtensa_count_symbol_dynrelocs: a symbol bound inside the output had a
  // relocation only in position-independent output, and none if weak and undefined.
  if (!preemptible) {
    bool weak_undefined = h != nullptr && h->base.state == LINK_SYM_UNDEFINED_WEAK;
    if (!elf_output_is_pic(info) || weak_undefined) return;
    srel = t.got_reloc_section;
  } else if (type == R_XTENSA_PLT) {
    srel = t.plt_reloc_section;
    plt_slot = true;
  } else {
    srel = t.got_reloc_section;
  }
  if (srel == nullptr || srel->size < RELA_SIZE) {
    assertion(__LINE__);
    return;
  }
  srel->size -= RELA_SIZE;
  // A GOT relocation has no further data; a PLT relocation also had an entry and a literal word.
  if (!plt_slot) return;
  // Taken after the decrement, this is the index of the last entry, which is the one to go. From
  // 255 entries, 254 remain, and index 254 is the first and only entry of chunk 1.
  const uint64_t index = srel->size / RELA_SIZE;
  const uint32_t chunk = static_cast<uint32_t>(index / XTENSA_PLT_ENTRIES_PER_CHUNK);
  kov_section* plt = xtensa_plt_chunk_section(info, chunk);
  kov_section* gotplt = xtensa_got_plt_chunk_section(info, chunk);
  if (plt == nullptr || gotplt == nullptr) {
    assertion(__LINE__);
    return;
  }
  // The chunk's last entry goes: its RTLD pair and reserved words go with it.
  if (index % XTENSA_PLT_ENTRIES_PER_CHUNK == 0) {
    if (t.got_reloc_section == nullptr || t.got_reloc_section->size < 2 * RELA_SIZE || gotplt->size < GOT_PLT_HEADER) {
      assertion(__LINE__);
      return;
    }
    t.got_reloc_section->size -= 2 * RELA_SIZE;
    // The placeholders were already stored during sizing, so the count drops with the size.
    // Otherwise the comparison in elf_xtensa_finish_dynamic_sections would fail.
    t.got_reloc_section->reloc_count -= std::min<uint32_t>(t.got_reloc_section->reloc_count, 2);
    gotplt->size -= GOT_PLT_HEADER;
    // With the header gone, exactly one literal word and one PLT entry should be left, and both
    // are taken off below.
    if (gotplt->size != 4 || plt->size != PLT_ENTRY_SIZE) assertion(__LINE__);
  }
  if (gotplt->size < 4 || plt->size < PLT_ENTRY_SIZE) {
    assertion(__LINE__);
    return;
  }
  gotplt->size -= 4;
  plt->size -= PLT_ENTRY_SIZE;
}
