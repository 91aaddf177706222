// What the x86-64 and i386 ELF back ends share: the per-file data, the link table with its entries and local
// indirect functions, the test of relocations against absolute symbols, and the small symbol hooks.
#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"
#include "support/hashtab.h"
#include "support/objpool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The options of a link editor that gave none: a call through the GOT that becomes direct takes the address-size
// prefix before it, as the linkers of this platform do by default.
constexpr elf_x86_link_options default_options = [] {
  elf_x86_link_options o{};
  o.call_nop_byte = 0x67;
  return o;
}();

bool is_rela_name(const char* name) { return std::strncmp(name, ".rela", 5) == 0; }
bool is_rel_name(const char* name) { return std::strncmp(name, ".rel", 4) == 0; }

// Local indirect functions are keyed by their file (its first section's id) and their symbol index.
uint32_t local_ifunc_hash(const void* element) {
  const auto* e = static_cast<const elf_link_entry*>(element);
  uint32_t id = static_cast<uint32_t>(e->symbol_index), symbol = e->dynamic_string_index;
  return (((id & 0xff) << 24) | ((id & 0xff00) << 8)) ^ (id >> 16) ^ symbol;
}

int local_ifunc_equal(const void* stored, const void* probe) {
  const auto* a = static_cast<const elf_link_entry*>(stored);
  const auto* b = static_cast<const elf_link_entry*>(probe);
  return a->symbol_index == b->symbol_index && a->dynamic_string_index == b->dynamic_string_index;
}

void destroy_link_table(kov_file* output) {
  auto* table = reinterpret_cast<elf_x86_link_table*>(kov_link_table_of(output));
  if (table != nullptr) {
    if (table->local_ifunc_table != nullptr) open_hash_delete(table->local_ifunc_table);
    if (table->local_ifunc_pool != nullptr) object_pool_free(table->local_ifunc_pool);
    table->local_ifunc_table = nullptr;
    table->local_ifunc_pool = nullptr;
  }
  elf_link_hash_table_destroy(output);
}

elf_link_entry* lookup(kov_link_info* info, const char* name) {
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, name, false, false, false);
  return e != nullptr ? elf_entry(e) : nullptr;
}

elf_link_entry* follow_indirect(elf_link_entry* h) {
  while (h != nullptr && h->base.state == LINK_SYM_INDIRECT) h = elf_entry(h->base.u.indirect.target);
  return h;
}

// Symbols the linker defines itself (the output's bounds): references to them stay inside the output.
void mark_linker_defined(kov_link_info* info, const char* name) {
  elf_link_entry* h = follow_indirect(lookup(info, name));
  if (h == nullptr) return;
  const kov_link_symbol_state s = h->base.state;
  if (s == LINK_SYM_NEW || s == LINK_SYM_UNDEFINED || s == LINK_SYM_UNDEFINED_WEAK || s == LINK_SYM_COMMON ||
      (!h->defined_by_object && h->defined_by_shared)) {
    elf_x86_entry(h)->refs_local_cache = 2;
    elf_x86_entry(h)->linker_defined = 1;
  }
}

// In a shared object the output's bounds of hidden or internal visibility are the object's own.
void hide_linker_defined(kov_link_info* info, const char* name) {
  elf_link_entry* h = follow_indirect(lookup(info, name));
  if (h == nullptr) return;
  unsigned v = elf_entry_visibility(h);
  if (v == elf::STV_INTERNAL || v == elf::STV_HIDDEN) elf_link_force_symbol_local(info, h, true);
}

bool is_allowed_absolute_x86_64(uint32_t type) {
  using namespace x86_64_reloc;
  switch (type) {
    case R64:
    case R32:
    case R32S:
    case R16:
    case R8:
    case GOTPCREL:
    case GOTPCRELX:
    case REX_GOTPCRELX: return true;
    default: return false;
  }
}

bool is_allowed_absolute_i386(uint32_t type) {
  return type == i386_reloc::R32 || type == i386_reloc::R16 || type == i386_reloc::R8;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Per-file data

// Format detection runs this for every little-endian ELF64 file it probes with an x86-64 vector, before the machine
// test rejects the file; the record is zero-filled and goes with the pool mark of the failed probe.
bool elf_x86_new_file_data(kov_file* file) {
  return elf_allocate_file_data(file, sizeof(elf_x86_file_data), elf_hooks(file)->private_layout_id);
}

elf_x86_file_data* elf_x86_data(const kov_file* file) {
  elf_file_data* d = elf_data_of_layout(file, ELF_LAYOUT_X86_64);
  if (d == nullptr) d = elf_data_of_layout(file, ELF_LAYOUT_I386);
  return reinterpret_cast<elf_x86_file_data*>(d);
}

uint64_t elf_x86_symbol_count(const kov_file* file) {
  const elf_section_header& h = elf_data(file)->symtab_header;
  return h.sh_entsize != 0 ? h.sh_size / h.sh_entsize : 0;
}

// The locals come first; a hostile header may claim more of them than the table holds.
uint64_t elf_x86_local_symbol_count(const kov_file* file) {
  return std::min<uint64_t>(elf_data(file)->symtab_header.sh_info, elf_x86_symbol_count(file));
}

// One zero-filled block of 17 bytes per local symbol: the GOT counts (offsets after sizing), the descriptor GOT
// offsets and the TLS kinds.
bool elf_x86_make_local_arrays(kov_file* file) {
  elf_x86_file_data* d = elf_x86_data(file);
  if (d == nullptr) return false;
  if (d->elf.local_got != nullptr) return true;
  const uint64_t n = elf_x86_local_symbol_count(file);
  auto* block = static_cast<uint8_t*>(kov_pool_zalloc(file, std::max<uint64_t>(n, 1) * 17));
  if (block == nullptr) return false;
  d->elf.local_got = block;
  d->local_tlsdesc_got = reinterpret_cast<uint64_t*>(block + 8 * n);
  d->local_tls_kinds = block + 16 * n;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The link table and its entries

uint64_t elf64_x86_make_reloc_info(uint64_t symbol, uint64_t type) { return elf64_make_reloc_info(symbol, type); }
uint64_t elf64_x86_reloc_symbol_index(uint64_t info) { return elf64_reloc_symbol_index(info); }
uint64_t elf32_x86_make_reloc_info(uint64_t symbol, uint64_t type) {
  return elf32_make_reloc_info(static_cast<uint32_t>(symbol), static_cast<uint32_t>(type));
}
uint64_t elf32_x86_reloc_symbol_index(uint64_t info) { return elf32_reloc_symbol_index(info); }

bool elf_x86_is_rela_section_name(const char* name) { return is_rela_name(name); }
bool elf_x86_is_rel_section_name(const char* name) { return is_rel_name(name); }

elf_x86_link_table* elf_x86_table_of(const kov_link_info* info, uint32_t layout_id) {
  elf_link_table* t = info != nullptr ? elf_link_table_of(info) : nullptr;
  return t != nullptr && t->target_id == layout_id ? reinterpret_cast<elf_x86_link_table*>(t) : nullptr;
}

elf_x86_link_table* elf_x86_any_table_of(const kov_link_info* info) {
  elf_x86_link_table* t = elf_x86_table_of(info, ELF_LAYOUT_X86_64);
  return t != nullptr ? t : elf_x86_table_of(info, ELF_LAYOUT_I386);
}

const elf_x86_link_options& elf_x86_options(const elf_x86_link_table* table) {
  return table != nullptr && table->options != nullptr ? *table->options : default_options;
}

kov_hash_entry* elf_x86_link_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) {
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(elf_x86_link_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = elf_link_hash_entry_create(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* e = reinterpret_cast<elf_x86_link_entry*>(entry);
  std::memset(reinterpret_cast<char*>(e) + sizeof(elf_link_entry), 0, sizeof *e - sizeof(elf_link_entry));
  e->got_plt_entry = -1;
  e->second_plt_offset = X86_NO_OFFSET;
  e->tlsdesc_got_offset = X86_NO_OFFSET;
  e->undefweak_zero_state = 1;
  return entry;
}

kov_link_symbol_table* elf_x86_create_link_table(kov_file* output) {
  auto* table = static_cast<elf_x86_link_table*>(kov_heap_zalloc(sizeof(elf_x86_link_table)));
  if (table == nullptr) return nullptr;
  const uint32_t layout = elf_hooks(output)->private_layout_id;
  if (!elf_link_hash_table_setup(&table->elf, output, elf_x86_link_entry_create, sizeof(elf_x86_link_entry), layout)) {
    std::free(table);
    return nullptr;
  }
  table->elf.base.free_table = elf_link_hash_table_destroy;
  // r_info is built and read by the file class from the start: a relocatable link, or one whose driver does not
  // merge program properties, relocates without the property setup that sets them again.
  const bool elf64 = elf_size(output)->elf_class == elf::ELFCLASS64;
  table->make_reloc_info = elf64 ? elf64_x86_make_reloc_info : elf32_x86_make_reloc_info;
  table->reloc_symbol_index = elf64 ? elf64_x86_reloc_symbol_index : elf32_x86_reloc_symbol_index;
  if (layout == ELF_LAYOUT_X86_64) {
    table->is_dyn_reloc_section = is_rela_name;
    table->pc_relative_plt = 1;
    table->got_slot_size = 8;
    table->tls_get_addr_name = "__tls_get_addr";
    if (elf_size(output)->elf_class == elf::ELFCLASS64) {
      table->dyn_reloc_size = 24;
      table->pointer_reloc_type = x86_64_reloc::R64;
      table->interpreter = "/lib/ld64.so.1";
      table->interpreter_size = 15;
    } else {
      table->dyn_reloc_size = 12;
      table->pointer_reloc_type = x86_64_reloc::R32;
      table->interpreter = "/lib/ldx32.so.1";
      table->interpreter_size = 16;
    }
  } else {
    table->is_dyn_reloc_section = is_rel_name;
    table->dyn_reloc_size = 8;
    table->got_slot_size = 4;
    table->pointer_reloc_type = i386_reloc::R32;
    table->interpreter = "/usr/lib/libc.so.1";
    table->interpreter_size = 19;
    table->pc_relative_plt = 0;
    table->tls_get_addr_name = "___tls_get_addr";
  }
  table->local_ifunc_table = open_hash_try_create(1024, local_ifunc_hash, local_ifunc_equal, nullptr);
  table->local_ifunc_pool = object_pool_create();
  if (table->local_ifunc_table == nullptr || table->local_ifunc_pool == nullptr) {
    destroy_link_table(output);
    return nullptr;
  }
  table->elf.base.free_table = destroy_link_table;
  return &table->elf.base;
}

void elf_x86_set_link_options(kov_link_info* info, const elf_x86_link_options* options) {
  if (info == nullptr || info->output_file == nullptr || !elf_is_elf_file(info->output_file)) return;
  elf_x86_link_table* table = elf_x86_table_of(info, elf_hooks(info->output_file)->private_layout_id);
  if (table != nullptr) table->options = options;
}

elf_link_entry* elf_x86_local_ifunc_entry(elf_x86_link_table* table, kov_file* input, const elf_reloc_record* reloc,
                                          bool create) {
  if (table == nullptr || input->first_section == nullptr) return nullptr;
  elf_x86_link_entry key{};
  key.elf.symbol_index = static_cast<int32_t>(input->first_section->id);
  key.elf.dynamic_string_index = static_cast<uint32_t>(table->reloc_symbol_index(reloc->r_info));
  void** slot = open_hash_find_slot_with_hash(table->local_ifunc_table, &key, local_ifunc_hash(&key),
                                              create ? OPEN_HASH_INSERT : OPEN_HASH_NO_INSERT);
  if (slot == nullptr) return nullptr;
  if (*slot != nullptr) return static_cast<elf_link_entry*>(*slot);
  auto* e = static_cast<elf_x86_link_entry*>(object_pool_alloc(table->local_ifunc_pool, sizeof key));
  if (e == nullptr) return nullptr;
  std::memset(e, 0, sizeof *e);
  e->elf.symbol_index = key.elf.symbol_index;
  e->elf.dynamic_string_index = key.elf.dynamic_string_index;
  e->elf.dynamic_index = -1;
  e->elf.base.root.key = "";
  e->got_plt_entry = -1;
  e->second_plt_offset = X86_NO_OFFSET;
  e->tlsdesc_got_offset = X86_NO_OFFSET;
  *slot = e;
  return &e->elf;
}

bool elf_x86_scan_object_relocs(kov_file* file, kov_link_info* info) {
  elf_x86_link_table* table =
      elf_is_elf_file(file) ? elf_x86_table_of(info, elf_hooks(file)->private_layout_id) : nullptr;
  if (!elf_output_is_relocatable(info) && table != nullptr) {
    for (elf_link_entry* h = lookup(info, table->tls_get_addr_name); h != nullptr;) {
      elf_x86_entry(h)->is_tls_get_addr_symbol = 1;
      h = h->base.state == LINK_SYM_INDIRECT ? elf_entry(h->base.u.indirect.target) : nullptr;
    }
    mark_linker_defined(info, "__ehdr_start");
    for (const char* name : {"__bss_start", "_end", "_edata"}) {
      if (elf_output_is_executable(info)) mark_linker_defined(info, name);
      else hide_linker_defined(info, name);
    }
  }
  return elf_link_scan_object_relocs(file, info);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol predicates

bool elf_x86_is_absolute_entry(const elf_link_entry* h) {
  return elf_entry_is_defined(h) && kov_is_absolute_section(h->base.u.defined.section) && !h->base.script_defined &&
         !h->base.absolute_to_relative;
}

bool _kov_elf_x86_valid_reloc_p(kov_section* section, kov_link_info* info, elf_x86_link_table* table,
                                const elf_reloc_record* reloc, elf_link_entry* h, const elf_symbol_record* local,
                                const elf_section_header* symtab, bool* no_dynreloc) {
  *no_dynreloc = false;
  // Only an absolute symbol that stays local in position-independent output is checked: its value needs no
  // dynamic relocation, so only relocations that take the value as it stands can use it.
  if (!elf_output_is_pic(info)) return true;
  if (local == nullptr && (h == nullptr || !elf_symbol_binds_locally(h, info, false))) return true;
  const bool absolute = local != nullptr ? local->st_shndx == elf::SHN_ABS : elf_x86_is_absolute_entry(h);
  if (!absolute) return true;
  kov_file* input = section->owner;
  const bool x86_64 = table->elf.target_id == ELF_LAYOUT_X86_64;
  elf_reloc_record r = *reloc;
  uint32_t type;
  if (x86_64) {
    type = static_cast<uint32_t>(elf_reloc_type_of(input, reloc)) & ~x86_64_reloc::CONVERTED;
    r.r_info = table->make_reloc_info(table->reloc_symbol_index(reloc->r_info), type);
  } else {
    type = static_cast<uint32_t>(reloc->r_info & 0xff);
  }
  if (x86_64 ? is_allowed_absolute_x86_64(type) : is_allowed_absolute_i386(type)) {
    *no_dynreloc = true;
    return true;
  }
  kov_reloc_entry e{};
  const char* howto_name = "(unknown)";
  // A relocation type no row describes was refused by the lookup, which reported it.
  if (elf_hooks(input)->rela_howto_lookup(input, &e, &r) && e.howto != nullptr) howto_name = e.howto->name;
  const char* name = h != nullptr ? elf_entry_name(h) : elf_symbol_name_of(input, symtab, local, nullptr);
  if (info->callbacks != nullptr && info->callbacks->report_message != nullptr)
    info->callbacks->report_message(
        "%F%P: %pB: relocation %s against absolute symbol `%s' in section `%pA' is disallowed\n", input, howto_name,
        name != nullptr ? name : "", section);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

bool elf_x86_symbol_refs_local(kov_link_info* info, elf_link_entry* h) {
  elf_x86_link_entry* eh = elf_x86_entry(h);
  if (eh->refs_local_cache == 2) return true;
  if (eh->refs_local_cache == 1) return false;
  const elf_x86_link_table* table = elf_x86_any_table_of(info);
  const bool weak = h->base.state == LINK_SYM_UNDEFINED_WEAK;
  // An undefined weak symbol is local when it cannot be dynamic: non-default visibility, an executable without a
  // dynamic loader, or a link that forbids dynamic undefined weak symbols. A definition that the version script
  // hides is local too.
  const bool local =
      elf_symbol_binds_locally(h, info, false) ||
      (weak && (elf_entry_visibility(h) != elf::STV_DEFAULT ||
                (elf_output_is_executable(info) && (table == nullptr || table->interp_section == nullptr)) ||
                info->dynamic_undefined_weak == 0)) ||
      ((h->defined_by_object || elf_entry_is_common_definition(h)) && info->version_info != nullptr &&
       elf_link_hide_symbol_per_version_script(info, h));
  eh->refs_local_cache = local ? 2 : 1;
  return local;
}

bool elf_x86_resolved_to_zero(kov_link_info* info, elf_link_entry* h) {
  return h->base.state == LINK_SYM_UNDEFINED_WEAK &&
         (elf_x86_symbol_refs_local(info, h) ||
          (elf_output_is_executable(info) && elf_x86_entry(h)->undefweak_zero_state > 0));
}

// ---------------------------------------------------------------------------------------------------------------
// Output symbols, reports and the TLS base

void elf_x86_plt_as_symbol_value(kov_link_info* info, elf_x86_link_table* table, elf_link_entry* h,
                                 elf_symbol_record* sym) {
  // In an executable that is not position-independent, an indirect function's PLT entry is its address.
  if (sym == nullptr || info->output_kind != KOV_LINK_OUTPUT_PDE) return;
  if (!h->defined_by_object || h->dynamic_index == -1 || h->plt == -1 || h->type != elf::STT_ZUL_IFUNC) return;
  kov_section* plt = table->second_plt != nullptr ? table->second_plt : table->elf.plt_section;
  const uint64_t offset = table->second_plt != nullptr ? elf_x86_entry(h)->second_plt_offset
                                                       : static_cast<uint64_t>(h->plt);
  if (plt == nullptr || plt->output_section == nullptr) return;
  sym->st_size = 0;
  sym->st_info = static_cast<uint8_t>((sym->st_info & 0xf0) | elf::STT_FUNC);
  sym->st_shndx = elf_section_index_of(info->output_file, plt->output_section);
  sym->st_value = elf_x86_output_address(plt) + offset;
}

void elf_x86_report_dynamic_reloc(kov_link_info* info, kov_section* section, elf_link_entry* h,
                                  const elf_symbol_record* local, const char* name, const elf_reloc_record* reloc) {
  if (info->callbacks == nullptr || info->callbacks->report_message == nullptr) return;
  kov_file* file = (section->flags & KOV_SEC_LINKER_CREATED) != 0 ? info->output_file : section->owner;
  const char* symbol = "";
  if (h != nullptr) symbol = elf_entry_name(h);
  else if (local != nullptr && elf_is_elf_file(section->owner))
    symbol = elf_symbol_name_of(section->owner, &elf_data(section->owner)->symtab_header, local, nullptr);
  if (symbol == nullptr) symbol = "";
  char offset[32], r_info[32], addend[32];
  kov_format_address(info->output_file, offset, reloc->r_offset);
  kov_format_address(info->output_file, r_info, reloc->r_info);
  kov_format_address(info->output_file, addend, static_cast<uint64_t>(reloc->r_addend));
  if (section->use_rela)
    info->callbacks->report_message(
        "%pB: %s (offset: 0x%s, info: 0x%s, addend: 0x%s) against '%s' for section '%pA' in %pB\n",
        info->output_file, name, offset, r_info, addend, symbol, section, file);
  else
    info->callbacks->report_message("%pB: %s (offset: 0x%s, info: 0x%s) against '%s' for section '%pA' in %pB\n",
                                    info->output_file, name, offset, r_info, symbol, section, file);
}

void elf_x86_set_tls_module_base_value(kov_link_info* info) {
  elf_x86_link_table* table = elf_x86_any_table_of(info);
  if (table == nullptr || !elf_output_is_executable(info) || table->tls_module_base == nullptr) return;
  table->tls_module_base->base.u.defined.value = table->elf.tls_size;
}

uint64_t elf_x86_tls_base_address(kov_link_info* info) {
  elf_link_table* t = elf_link_table_of(info);
  return t != nullptr && t->tls_section != nullptr ? t->tls_section->vma : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The small symbol hooks

void elf_x86_note_protected_definition(elf_link_entry* h, unsigned st_other, bool definition, bool) {
  if (definition) elf_x86_entry(h)->protected_definition = (st_other & 3u) == elf::STV_PROTECTED;
}

void elf_x86_fold_indirect_symbol(kov_link_info* info, elf_link_entry* dir, elf_link_entry* ind) {
  if (elf_x86_any_table_of(info) == nullptr) {
    elf_link_fold_indirect_symbol(info, dir, ind);
    return;
  }
  elf_x86_link_entry* edir = elf_x86_entry(dir);
  elf_x86_link_entry* eind = elf_x86_entry(ind);
  if (ind->base.state == LINK_SYM_INDIRECT && dir->got <= 0) {
    edir->tls_access_kind = eind->tls_access_kind;
    eind->tls_access_kind = X86_TLS_UNKNOWN;
  }
  // The GOT-relative reference makes the i386 settling choose a copy relocation.
  edir->gotoff_referenced |= eind->gotoff_referenced;
  edir->undefweak_zero_state |= eind->undefweak_zero_state;
  if (ind->base.state != LINK_SYM_INDIRECT && dir->dynamic_settled) {
    // A weak alias's flags move while its definition is settled: the references move, the non-GOT reference is
    // left for the settling, which clears it itself where no copy relocation is needed.
    if (dir->version_kind != ELF_VERSION_HIDDEN) dir->referenced_by_shared |= ind->referenced_by_shared;
    dir->referenced_by_object |= ind->referenced_by_object;
    dir->strong_object_reference |= ind->strong_object_reference;
    dir->needs_plt_entry |= ind->needs_plt_entry;
    dir->pointer_equality |= ind->pointer_equality;
    return;
  }
  elf_link_fold_indirect_symbol(info, dir, ind);
}

bool elf_x86_symbol_needs_hash(elf_link_entry* h) {
  if (h->plt != -1 && !h->defined_by_object && !h->pointer_equality) return false;
  return elf_symbol_wants_hash_entry(h);
}

void elf_x86_make_symbol_local(kov_link_info* info, elf_link_entry* h, bool force) {
  // Without a dynamic loader, a PIE keeps a called undefined weak symbol dynamic: a branch to it lands at 0.
  if (h->base.state == LINK_SYM_UNDEFINED_WEAK && info->nointerp && info->output_kind == KOV_LINK_OUTPUT_PIE &&
      elf_x86_any_table_of(info) != nullptr && (h->plt > 0 || elf_x86_entry(h)->got_plt_entry > 0))
    return;
  elf_link_force_symbol_local(info, h, force);
}

bool elf_x86_drop_resolved_dynamic_symbol(kov_link_info* info, elf_link_entry* h) {
  if (h->dynamic_index == -1 || elf_x86_any_table_of(info) == nullptr || !elf_x86_resolved_to_zero(info, h))
    return true;
  h->dynamic_index = -1;
  elf_link_table* t = elf_link_table_of(info);
  if (t->dynamic_strings != nullptr) elf_strtab_unref(t->dynamic_strings, h->dynamic_string_index);
  return true;
}

kov_section* elf_x86_gc_reloc_target(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                     elf_link_entry* h, const elf_symbol_record* symbol) {
  if (h != nullptr && section->owner != nullptr && elf_is_elf_file(section->owner)) {
    const uint64_t type = elf_reloc_type_of(section->owner, reloc);
    // The vtable markers keep nothing alive by themselves.
    if (type == x86_64_reloc::VTINHERIT || type == x86_64_reloc::VTENTRY) return nullptr;
  }
  return elf_gc_reloc_target_section(section, info, reloc, h, symbol);
}
