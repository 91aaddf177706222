// The COFF linker: the link table and the adding of symbols, the final link with its relocation link orders and
// global symbols, the linking of one input file, and the generic relocate-section routine with the PE families' hook.
#include "kov/coff.h"
#include "kov/kov-link.h"
#include "kov/stabs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Offsets stored in symbols count from the start of the table, size word included, so an offset
// handed out by kov_strtab_add is raised by these 4 bytes first: the string at 0 is stored as
// offset 4. A stored offset of 0 therefore stays free to mean that no string is named, which the
// name-copying code relies on.
constexpr uint32_t STRING_SIZE_SIZE = 4;  // the string table opens with its own size

bool is_defined(const kov_link_symbol_entry* entry) {
  return entry->state == LINK_SYM_DEFINED || entry->state == LINK_SYM_DEFINED_WEAK;
}

// The link entries of a link table are COFF entries only when the table is the COFF linker's: another format's
// table (an ELF program taking PE objects) keeps its own entries, which the COFF fields must not touch.
coff_link_entry* coff_entry_in(const kov_link_info* info, kov_link_symbol_entry* entry) {
  return coff_link_table_of(info) != nullptr ? reinterpret_cast<coff_link_entry*>(entry) : nullptr;
}

// Walks indirect and warning entries to the entry they stand for. A null start gives null, and so
// does a chain that runs past 1 << 24 (16,777,216) steps, so the result has to be tested before
// use.
kov_link_symbol_entry* follow_links(kov_link_symbol_entry* e) {
  // A chain longer than this can only be a cycle, which the adding of symbols refuses.
  for (unsigned steps = 0; e != nullptr && (e->state == LINK_SYM_INDIRECT || e->state == LINK_SYM_WARNING); ++steps) {
    if (steps > (1u << 24)) return nullptr;
    e = e->u.indirect.target;
  }
  return e;
}

// The COMDAT record of a section of a COFF file, or null.
const coff_comdat_record* comdat_record_of(const kov_section* section) {
  // The tests run from the outside in: a section with no owner, or one owned by a file of another
  // format, is turned away before coff_extra reads COFF data. A COFF section whose extra data is
  // absent, or holds no COMDAT record, gives null as well.
  if (section == nullptr || section->owner == nullptr || !coff_is_coff_file(section->owner)) return nullptr;
  const coff_section_extra* extra = coff_extra(section);
  return extra != nullptr ? extra->comdat : nullptr;
}

// C_NT_WEAK is believed only in a PE file; in another COFF file the same class value is not read
// as weak. is_external builds on this test, so a weak external counts as external too.
bool is_weak_external(const kov_file* file, uint8_t storage_class) {
  return storage_class == C_WEAKEXT || (coff_data(file)->is_pe != 0 && storage_class == C_NT_WEAK);
}

bool is_external(const kov_file* file, uint8_t storage_class) {
  return storage_class == C_EXT || is_weak_external(file, storage_class);
}

// The name of a symbol as its file holds it; a name the string table does not hold fails the step that asks.
const char* symbol_name(kov_file* file, const coff_internal_symbol* symbol, char* buffer) {
  // The name may lie in the caller's buffer, so it lives no longer than that buffer; callers pass
  // 9 bytes, room for the 8 of an inline name and a NUL. On null the failure is already reported
  // and the error set, except that a system-call error is kept instead of being replaced by
  // KOV_ERR_BAD_VALUE.
  const char* name = coff_symbol_name_of(file, symbol, buffer);
  if (name == nullptr) {
    kov_report_error("%pB: symbol name at string-table offset %llu is not in the string table", file,
                     static_cast<unsigned long long>(symbol->name_offset));
    if (kov_last_error() != KOV_ERR_SYSTEM_CALL) kov_set_error(KOV_ERR_BAD_VALUE);
  }
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The link table

kov_hash_entry* coff_link_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  // A null entry asks for memory from the table's pool; a caller whose larger entry type starts
  // with a coff_link_entry passes its own memory instead. The generic part is built first, then
  // the COFF fields are set one by one, so nothing depends on what the memory held before.
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(coff_link_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_new_link_hash_entry(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* e = reinterpret_cast<coff_link_entry*>(entry);
  // The index doubles as a state. Zero or more is the symbol's place in the output symbol table;
  // the negative markers say that it is not written yet, that a relocation wants it, or that its
  // section was dropped. Tests for "already written" throughout the link are simply `output_index
  // >= 0`.
  e->output_index = COFF_INDEX_NOT_WRITTEN;
  e->type = 0;
  e->storage_class = 0;
  e->aux_count = 0;
  e->aux_file = nullptr;
  e->aux_entries = nullptr;
  e->is_pe_section_symbol = 0;
  return entry;
}

namespace {

// The table's address is taken first, because kov_release_link_hash_table is given only the output
// file; the block that coff_new_link_table allocated is freed last, after everything inside it has
// been released.
void free_coff_link_table(kov_file* output) {
  auto* table = reinterpret_cast<coff_link_table*>(kov_link_table_of(output));
  // A link that failed before its final link leaves the merged stabs strings behind.
  if (table != nullptr && table->stabs.strings != nullptr) {
    kov_strtab_free(table->stabs.strings);
    kov_hash_table_release(&table->stabs.includes);
    table->stabs.strings = nullptr;
  }
  kov_release_link_hash_table(output);
  std::free(table);
}

}  // namespace

// Kept apart from the allocation so that a table type which begins with a coff_link_table can pass
// its own constructor and entry size. The stabs part is cleared before anything can fail, and its
// null strings pointer is what later says that no stabs were merged and none need freeing.
bool coff_link_table_setup(coff_link_table* table, kov_file* output, kov_hash_constructor_fn constructor,
                           uint32_t entry_size) {
  std::memset(&table->stabs, 0, sizeof table->stabs);
  if (!kov_setup_link_hash_table(&table->root, output, constructor, entry_size)) return false;
  // Marks the table as the COFF linker's. coff_entry_in asks for exactly this before it lets
  // anyone treat a generic entry as a coff_link_entry.
  table->root.kind = COFF_LINK_TABLE_KIND;
  return true;
}

kov_link_symbol_table* coff_new_link_table(kov_file* output) {
  auto* table = static_cast<coff_link_table*>(kov_heap_zalloc(sizeof(coff_link_table)));
  if (table == nullptr) return nullptr;
  if (!coff_link_table_setup(table, output, coff_link_entry_new, sizeof(coff_link_entry))) {
    std::free(table);
    return nullptr;
  }
  // Set only once the setup has worked. On the failure path above, the bare block is freed
  // directly, since there is no complete table for free_coff_link_table to take apart.
  table->root.free_table = free_coff_link_table;
  return &table->root;
}

// ---------------------------------------------------------------------------------------------------------------
// Adding symbols

namespace {

// One input object's symbols entering the link table.
struct symbol_adder {
  kov_file* file;
  kov_link_info* info;
  coff_backend_hooks* r;
  coff_file_data* data;
  bool pe;

  // What one symbol adds: its flags, section and value by its kind, and whether its section was dropped.
  struct addition {
    kov_symbol_flags flags = 0;
    kov_section* section = &kov_undefined_section;
    uint64_t value = 0;
    bool discarded = false;
  };

  // Turns a COFF symbol into the flags, section and value the generic linker wants. Undefined
  // symbols, and local ones if they came here, keep the defaults: no flags, the undefined section
  // and value 0.
  addition classify(const coff_internal_symbol& sym, coff_symbol_kind kind) const {
    addition a;
    auto section_of = [&](bool relative) {
      a.section = coff_section_by_number(file, sym.section_number);
      a.value = sym.value;
      // A definition in a dropped section enters the table as an undefined reference, so that a
      // kept copy elsewhere can satisfy it. The discarded flag remembers the difference:
      // add_symbol turns it into COFF_INDEX_DISCARDED, which stops archive members being loaded
      // for the name and keeps it out of the output if it stays undefined.
      if (kov_is_discarded_section(a.section)) {
        a.section = &kov_undefined_section;
        a.discarded = true;
      } else if (relative && !pe) {
        // Outside PE a symbol's value is an address, while the link table holds offsets into the
        // section: value 0x1010 in a section at 0x1000 becomes 0x10. PE values are offsets already
        // and are left alone.
        a.value -= a.section->vma;
      }
    };
    switch (kind) {
      case COFF_KIND_GLOBAL:
        a.flags = KOV_SYM_GLOBAL;
        section_of(true);
        break;
      case COFF_KIND_COMMON:
        a.flags = KOV_SYM_GLOBAL;
        a.section = &kov_common_section;
        a.value = sym.value;
        break;
      case COFF_KIND_SECTION:
        a.flags = KOV_SYM_SECTION_SYM | KOV_SYM_GLOBAL;
        section_of(false);
        break;
      case COFF_KIND_UNDEFINED:
      case COFF_KIND_LOCAL: break;
    }
    // Weakness replaces the flags chosen above and is not added to them, so a weak definition no
    // longer carries KOV_SYM_GLOBAL. same_absolute_value_defined tests for exactly KOV_SYM_GLOBAL
    // and so passes weak symbols by.
    if (is_weak_external(file, sym.storage_class)) a.flags = KOV_SYM_WEAK;
    return a;
  }

  // A PE section symbol names the start of its output section: one entry serves every file that has it.
  bool already_a_section_symbol(const char* name, bool copy, coff_link_entry** entry) const {
    // Finding an entry is enough to return true, even when it was defined as an ordinary symbol;
    // that case only draws a warning. False means the name is not in the table yet, and then
    // *entry is left untouched.
    auto* e = reinterpret_cast<coff_link_entry*>(kov_link_lookup_symbol(info->hash, name, false, copy, false));
    if (e == nullptr) return false;
    if (e->is_pe_section_symbol == 0 && e->root.state != LINK_SYM_UNDEFINED &&
        e->root.state != LINK_SYM_UNDEFINED_WEAK)
      kov_report_error("warning: symbol `%s' is both section and non-section", name);
    *entry = e;
    return true;
  }

  // The compiler pools string constants under COMDAT names beginning "??_"; one copy of such a name in another
  // COMDAT section of that name is the same constant, not a second definition.
  bool pooled_constant_already_defined(const char* name, kov_section* section, bool copy,
                                       coff_link_entry** entry) const {
    // Both sides must agree for the second copy to be dropped: the new section's COMDAT name has
    // to equal the symbol name, and the existing definition has to lie in a section with the same
    // COMDAT name. When the answer is false, *entry may still hold the entry found here, and
    // add_symbol then hands it on to the hook that adds the symbol.
    const coff_comdat_record* comdat = comdat_record_of(section);
    if (comdat == nullptr || comdat->name == nullptr || std::strncmp(name, "??_", 3) != 0 ||
        std::strcmp(name, comdat->name) != 0)
      return false;
    if (*entry == nullptr)
      *entry = reinterpret_cast<coff_link_entry*>(kov_link_lookup_symbol(info->hash, name, false, copy, false));
    if (*entry == nullptr || (*entry)->root.state != LINK_SYM_DEFINED) return false;
    const coff_comdat_record* other = comdat_record_of((*entry)->root.u.defined.section);
    return other != nullptr && other->name != nullptr && std::strcmp(other->name, comdat->name) == 0;
  }

  // Two definitions of one absolute symbol with one value are the same definition, not a clash: every object of a
  // program may define "@feat.00" as an external absolute symbol, all with one value. Different values still clash.
  bool same_absolute_value_defined(const char* name, const addition& a, bool copy, coff_link_entry** entry) const {
    // *entry is set only on success, so a clash of values leaves the normal path to report it.
    // With "@feat.00" defined as 1 in two objects the second is absorbed; with 1 and then 0 the
    // values differ and the symbol goes through add_one_link_symbol.
    if (a.flags != KOV_SYM_GLOBAL || !kov_is_absolute_section(a.section)) return false;
    auto* e = reinterpret_cast<coff_link_entry*>(kov_link_lookup_symbol(info->hash, name, false, copy, false));
    if (e == nullptr || e->root.state != LINK_SYM_DEFINED || !kov_is_absolute_section(e->root.u.defined.section) ||
        e->root.u.defined.value != a.value)
      return false;
    *entry = e;
    return true;
  }

  // What the COFF symbol says beyond the generic entry: its class, type and aux entries, kept from a definition
  // or from the first file that says anything.
  bool record_class_and_type(coff_link_entry* e, const char* name, const coff_internal_symbol& sym,
                             const uint8_t* aux_ext, unsigned aux_count) const {
    // An entry that already has a class or type is updated only by a definition, or by a symbol
    // with a value (a common) while the entry is not defined. A plain reference, section 0 and
    // value 0, therefore cannot overwrite what a defining file recorded, though the first file to
    // name the symbol is recorded whatever it says.
    if (!((e->storage_class == 0 && e->type == 0) || sym.section_number != 0 ||
          (sym.value != 0 && !is_defined(&e->root))))
      return true;
    e->storage_class = sym.storage_class;
    if (sym.type != 0) {
      auto derived = [&](uint16_t t) { return (t & data->derived_type_mask) >> data->base_type_shift; };
      auto base = [&](uint16_t t) { return t & data->base_type_mask; };
      // A type has a base part and a derived part (pointer, function, array). No warning is given
      // when the derived parts agree and one of the bases is 0, since a function of unknown return
      // type does not contradict a function returning int.
      if (e->type != 0 && e->type != sym.type &&
          !(derived(e->type) == derived(sym.type) && (base(e->type) == 0 || base(sym.type) == 0)))
        kov_report_error("warning: type of symbol `%s' changed from %d to %d in %pB", name, e->type, sym.type, file);
      // A new type whose base is 0 does not replace one already recorded, so a vaguer declaration
      // seen later cannot erase the fuller one.
      if (base(sym.type) != 0 || e->type == 0) e->type = sym.type;
    }
    // aux_file names the input whose tables the aux entries refer to. fix_aux_entries compares it
    // with the current input before it rewrites indices, and weak_external_value looks the default
    // symbol up in that file.
    e->aux_file = file;
    if (aux_count != 0) {
      // The entries come from the link table's pool, because they must outlive this input's cached
      // symbol table: they are rewritten while the input is linked and go out with the globals at
      // the end.
      auto* aux = static_cast<coff_internal_aux_entry*>(
          kov_hash_pool_alloc(&info->hash->table, uint64_t{aux_count} * sizeof(coff_internal_aux_entry)));
      if (aux == nullptr) return false;
      for (unsigned j = 0; j < aux_count; ++j) {
        aux[j] = {};
        r->aux_in(file, aux_ext + uint64_t{j} * r->aux_size, sym.type, sym.storage_class, j, aux_count, &aux[j]);
      }
      e->aux_count = static_cast<uint8_t>(aux_count);
      e->aux_entries = aux;
    }
    return true;
  }

  // Enters one non-local symbol and stores its link entry under the symbol's raw index, the number
  // by which relocations name it. Three checks may find that an existing entry already stands for
  // the symbol; only if none does is it handed to add_one_link_symbol. The class, type and aux
  // entries are recorded afterwards in either case.
  bool add_symbol(uint32_t index, coff_internal_symbol& sym, unsigned aux_count, coff_symbol_kind kind) {
    char buffer[9];
    const char* name = symbol_name(file, &sym, buffer);
    if (name == nullptr) return false;
    // A name from a string table the link keeps needs no copy; an inline one lives in the buffer above.
    bool copy = !info->keep_memory || !sym.name_in_strings();
    addition a = classify(sym, kind);
    bool coff_table = coff_link_table_of(info) != nullptr;
    bool pe_section_symbol = pe && (a.flags & KOV_SYM_SECTION_SYM) != 0;

    // Set before the add only if a check below has looked the name up already. The adding hook
    // receives its address and may fill it or replace it.
    coff_link_entry* e = nullptr;
    bool add = true;
    if (coff_table && pe && kind == COFF_KIND_SECTION && already_a_section_symbol(name, copy, &e)) add = false;
    if (coff_table && add && pe && (kind == COFF_KIND_GLOBAL || kind == COFF_KIND_SECTION) &&
        pooled_constant_already_defined(name, a.section, copy, &e))
      add = false;
    if (coff_table && add && kind == COFF_KIND_GLOBAL && same_absolute_value_defined(name, a, copy, &e)) add = false;
    if (add) {
      auto* entry = reinterpret_cast<kov_link_symbol_entry*>(e);
      if (!r->add_one_link_symbol(info, file, name, a.flags, a.section, a.value, nullptr, copy, false, &entry))
        return false;
      data->link_entries[index] = entry;
      // From here on e is null for a table of another format, and the function stops before it
      // touches COFF fields. The generic entry has been stored in link_entries by then, so
      // relocations can still find it.
      e = coff_entry_in(info, entry);
      if (e != nullptr && a.discarded) e->output_index = COFF_INDEX_DISCARDED;
    } else {
      data->link_entries[index] = &e->root;
    }
    if (e == nullptr) return true;
    if (pe_section_symbol) e->is_pe_section_symbol |= 1;

    // A common gets no more alignment than a section can give it.
    if (a.section == &kov_common_section && e->root.state == LINK_SYM_COMMON && e->root.u.common.info != nullptr &&
        e->root.u.common.info->alignment_power > r->default_alignment_power)
      e->root.u.common.info->alignment_power = r->default_alignment_power;

    // The COFF details matter only when COFF is written. For an output of another format, or none
    // chosen yet, the entry keeps its empty class and type.
    if (info->output_file == nullptr || info->output_file->target->flavour != file->target->flavour) return true;
    const uint8_t* aux_ext = data->external_symbols + (uint64_t{index} + 1) * r->symbol_size;
    if (!record_class_and_type(e, name, sym, aux_ext, aux_count)) return false;

    // Some PE sections (.bss among them) have a zero size in their header and their size in the aux entry.
    if (kind == COFF_KIND_SECTION && e->aux_count != 0 && e->aux_entries != nullptr) {
      // The size lives in the first aux entry, and a section symbol is expected to have exactly
      // one. Only a section of this very file with size 0 is changed, so the shared undefined
      // section that a dropped section was swapped for is not given a size.
      if (e->aux_count != 1) kov_assertion_failed("cofflink", __LINE__);
      if (a.section->owner == file && a.section->size == 0) a.section->size = e->aux_entries[0].section.length;
    }
    return true;
  }

  // The ".stab" sections of an input with ".stabstr" strings join the link's merged stabs.
  bool merge_stabs() {
    // Merging is an optimisation of a final COFF output that keeps its debugging information. Any
    // other kind of link returns true here, and the sections are copied like ordinary ones because
    // their extra data holds no merged stabs.
    coff_link_table* table = coff_link_table_of(info);
    if (table == nullptr || info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE || info->traditional_format ||
        info->strip == KOV_STRIP_DEBUGGER || info->strip == KOV_STRIP_ALL || info->output_file == nullptr ||
        info->output_file->target->flavour != file->target->flavour)
      return true;
    kov_section* stabstr = kov_find_section_by_name(file, ".stabstr");
    if (stabstr == nullptr) return true;
    uint64_t string_offset = 0;
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
      const char* n = s->name;
      // Accepts ".stab" and names such as ".stab.3", a dot followed by a digit. ".stabstr" fails
      // because its sixth character is 's', which matters since it holds the strings and must not
      // be read as stabs.
      if (std::strncmp(n, ".stab", 5) != 0 ||
          !(n[5] == '\0' || (n[5] == '.' && std::isdigit(static_cast<unsigned char>(n[6])))))
        continue;
      coff_section_extra* extra = coff_ensure_extra(file, s);
      if (extra == nullptr) return false;
      // string_offset is carried from one section to the next, so that the second ".stab" section
      // of a file picks up where the first one left off in the shared ".stabstr".
      if (!kov_stabs_merge_section(file, &table->stabs, s, stabstr, &extra->stabs, &string_offset)) return false;
    }
    return true;
  }

  // Reads the raw table once, front to back, entering each non-local symbol. The stabs are merged
  // last, and the cached tables are released only after that. A file without symbols returns
  // early, with link_entries not allocated.
  bool run() {
    if (!coff_read_external_symbols(file)) return false;
    uint32_t count = data->raw_symbol_count;
    if (count == 0 || data->external_symbols == nullptr) return release();
    // One slot for each raw index, aux entries included, all null at first. Locals and aux entries
    // keep their null, and later steps read a null slot as "no link entry: use the symbol itself".
    data->link_entries = static_cast<void**>(kov_pool_zalloc(file, uint64_t{count} * sizeof(void*)));
    if (data->link_entries == nullptr) return false;
    if (r->symbol_size != r->aux_size) kov_assertion_failed("cofflink", __LINE__);
    for (uint32_t i = 0; i < count;) {
      coff_internal_symbol sym{};
      r->symbol_in(file, data->external_symbols + uint64_t{i} * r->symbol_size, &sym);
      // Aux entries that would run past the table are not there.
      unsigned aux_count = std::min<uint32_t>(sym.aux_count, count - 1 - i);
      coff_symbol_kind kind = r->classify_symbol(file, &sym);
      if (kind != COFF_KIND_LOCAL && !add_symbol(i, sym, aux_count, kind)) return false;
      i += 1 + aux_count;
    }
    if (!merge_stabs()) return false;
    return release();
  }

  bool release() {
    if (!info->keep_memory) coff_release_cached_tables(file);
    return true;
  }
};

}  // namespace

bool coff_link_add_symbols(kov_file* file, kov_link_info* info) {
  switch (file->format) {
    case KOV_FORMAT_OBJECT: {
      // format_data is tested before the adder is built, because the initialiser below reads is_pe
      // through it.
      if (!coff_is_coff_file(file) || file->format_data == nullptr) {
        kov_set_error(KOV_ERR_WRONG_FORMAT);
        return false;
      }
      symbol_adder adder{file, info, coff_hooks(file), coff_data(file), coff_data(file)->is_pe != 0};
      return adder.run();
    }
    case KOV_FORMAT_ARCHIVE: return kov_link_search_archive(file, info, coff_archive_member_needed);
    default: kov_set_error(KOV_ERR_WRONG_FORMAT); return false;
  }
}

bool coff_archive_member_needed(kov_file* member, kov_link_info* info, kov_link_symbol_entry* entry,
                                const char* name, bool* needed) {
  *needed = false;
  // Reports success with *needed false: a member of another format is passed over, not treated as
  // an error. A false return is kept for failures while the chosen member's symbols are added.
  if (!coff_is_coff_file(member)) return true;
  // Only a reference pulls a member in: a common is satisfied already.
  if (entry == nullptr || entry->state != LINK_SYM_UNDEFINED) return true;
  // A symbol of a member loaded before may be undefined again because its section was dropped.
  if (coff_link_entry* e = coff_entry_in(info, entry); e != nullptr && e->output_index == COFF_INDEX_DISCARDED)
    return true;
  kov_file* chosen = member;
  if (info->callbacks == nullptr || info->callbacks->on_archive_member == nullptr ||
      !info->callbacks->on_archive_member(info, member, name, &chosen))
    return true;
  *needed = true;
  // The callback may swap in another file for the member, and its symbols are then added through
  // its own target, which need not be COFF.
  if (chosen == nullptr) chosen = member;
  return chosen->target->link_add_symbols(chosen, info);
}

// ---------------------------------------------------------------------------------------------------------------
// The final link

// The tag definitions (structures, unions, enumerations) written so far, by tag name: a later identical definition
// is not written again.
struct coff_type_element {
  // Elements are chained in the order of their declaration, and merge_tag compares two lists in
  // step. Two structures with the same members in a different order are therefore different types.
  coff_type_element* next;
  const char* name;
  uint16_t type;
  // The output index of the tag the element refers to, or 0 when there is none, when it was not
  // written or when it is defined later in its file. Input indices would differ from file to file
  // and could not be compared.
  int64_t tag_index;
};
struct coff_type_definition {
  coff_type_definition* next;
  uint8_t storage_class;
  int64_t index;  // its output index
  coff_type_element* elements;
};
struct coff_type_merge_entry {
  kov_hash_entry root;
  // Newest first. One name can have several definitions, because inputs may declare different
  // types under one tag and because made-up names all share the empty key.
  coff_type_definition* definitions;
};
struct coff_type_merge_table {
  kov_hash_table table;
};

// What an output section has room for, counted from its link orders, and the relocations gathered for it when the
// output is relocatable (with the entry of each whose global has no output index yet).
struct coff_section_room {
  // The rooms are capacities, fixed by count_output_sections. The section's own reloc_count and
  // line_count are reset afterwards and serve as fill levels, so a writer compares the two before
  // it appends.
  uint64_t reloc_room = 0;
  uint64_t line_room = 0;
  coff_internal_reloc* relocs = nullptr;
  coff_link_entry** pending = nullptr;
};
struct coff_section_rooms {
  std::unordered_map<const kov_section*, coff_section_room> by_section;
  // The arrays come from the C heap, so the map's own destruction would not free them. Null
  // pointers, left when the output is not relocatable or an allocation failed, are harmless to
  // free.
  ~coff_section_rooms() {
    for (auto& [section, room] : by_section) {
      std::free(room.relocs);
      std::free(room.pending);
    }
  }
};

namespace {

coff_section_room* coff_room_of(coff_final_link_state* state, const kov_section* output_section) {
  if (state->rooms == nullptr) return nullptr;
  auto it = state->rooms->by_section.find(output_section);
  return it != state->rooms->by_section.end() ? &it->second : nullptr;
}

}  // namespace

namespace {

kov_hash_entry* coff_type_merge_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(coff_type_merge_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_hash_new_entry(entry, table, name);
  if (entry != nullptr) reinterpret_cast<coff_type_merge_entry*>(entry)->definitions = nullptr;
  return entry;
}

bool strips_debugging(const kov_link_info* info) {
  return info->strip == KOV_STRIP_DEBUGGER || info->strip == KOV_STRIP_ALL;
}

bool is_relocatable(const kov_link_info* info) { return info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE; }

// Checks the position before the cast to the signed offset that seeking takes, then seeks and
// writes. A short write counts as failure, not just an error return.
bool write_at(kov_file* file, uint64_t position, const void* bytes, uint64_t count) {
  return position <= static_cast<uint64_t>(INT64_MAX) &&
         kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) == 0 &&
         kov_io_write(bytes, count, file) == static_cast<int64_t>(count);
}

// The output section of a section, the absolute section for one the link left without.
kov_section* output_of(const kov_section* section) {
  return section != nullptr && section->output_section != nullptr ? section->output_section : &kov_absolute_section;
}

// The section number an output symbol of a section gets.
int32_t output_section_number(const kov_section* section) {
  kov_section* out = output_of(section);
  // The two special sections are tested first because their numbers are fixed COFF values. A
  // section the link left without an output section becomes absolute in output_of, so its symbols
  // get COFF_N_ABS.
  if (kov_is_absolute_section(out)) return COFF_N_ABS;
  if (kov_is_undefined_section(out)) return COFF_N_UNDEF;
  return out->target_index;
}

// Relocation counts of 0xffff and more need an extra first entry in PE files.
bool needs_overflow_entry(const kov_file* output, uint64_t count) {
  // The 16-bit count in a PE section header uses 0xffff as its overflow mark, so a count of
  // exactly 0xffff needs the extra entry too. The same test sizes the file space and later writes
  // the entry; if the two disagreed, the tables behind it would be overwritten.
  return coff_data(output)->is_pe != 0 && count >= 0xffff;
}

template <class T>
T* heap_array(uint64_t count) {
  // Null for a count of 0 is not a failure, so callers either know their count is above 0 or test
  // it along with the pointer. The memory is zeroed, and a byte count that would overflow is
  // refused before the multiplication.
  if (count == 0) return nullptr;
  if (count > UINT64_MAX / sizeof(T)) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  return static_cast<T*>(kov_heap_zalloc(count * sizeof(T)));
}

// The bytes of an input section the contents buffer must hold. A section without contents (uninitialised data)
// and a section the link made are never read into it; a section read from its file must fit in the file, or a
// damaged header could make the buffer any size.
bool contents_to_read(kov_section* in, uint64_t* size) {
  *size = 0;
  if ((in->flags & KOV_SEC_HAS_CONTENTS) == 0 || (in->flags & KOV_SEC_LINKER_CREATED) != 0) return true;
  uint64_t read = std::max(in->size, in->raw_size);
  // A compressed section is exempt from the comparison, because its size in memory may rightly
  // exceed what the file holds.
  if (in->compress_status == KOV_COMPRESS_STATUS_NONE && !kov_section_size_within_file(in->owner, in, read))
    return false;
  *size = read;
  return true;
}

// A table of an input section (its relocations or its line numbers) is read into buffers sized by its count: the
// count is believed only when the table lies in the file.
bool table_in_file(kov_section* in, int64_t position, uint64_t count, uint32_t entry_size, const char* what) {
  if (count == 0) return true;
  // A negative position is refused before the cast that would turn it into a huge unsigned one.
  // The table's size is multiplied out in 64 bits, so a large count cannot wrap round to a small
  // size.
  if (position < 0) kov_set_error(KOV_ERR_TRUNCATED);
  else if (coff_bytes_in_file(in->owner, static_cast<uint64_t>(position), count * entry_size)) return true;
  kov_report_error("%pB: %pA: %s past the end of the file", in->owner, in, what);
  return false;
}

bool relocations_in_file(kov_section* in) {
  const coff_section_extra* extra = coff_extra(in);
  if (extra != nullptr && extra->relocs != nullptr) return true;  // made in memory, as an import member's are
  return table_in_file(in, in->reloc_file_pos, in->reloc_count, coff_hooks(in->owner)->reloc_size, "relocations");
}

// The symbols of an input the buffers must hold: a table that does not lie in its file has none to read (the
// input's own read of it fails).
uint64_t symbols_to_read(kov_file* f) {
  if (!coff_is_coff_file(f) || f->format_data == nullptr) return 2;
  coff_file_data* data = coff_data(f);
  uint64_t count = data->raw_symbol_count;
  // Symbols already in memory need no check against the file. When the file's size is given as 0
  // the count is believed as it stands. Otherwise the bound is tested by subtraction, after the
  // position has been compared with the size, so neither sum nor difference can wrap.
  if (data->external_symbols != nullptr || count == 0) return count;
  uint64_t file_size = kov_io_file_size(f);
  uint64_t bytes = count * coff_hooks(f)->symbol_size;
  return file_size != 0 && (data->symbol_table_pos > file_size || bytes > file_size - data->symbol_table_pos) ? 0
                                                                                                            : count;
}

// Holds the state of one final link and writes the output in file order: relocations and line
// numbers get their places first, then come the symbols and the section contents, then the
// strings. The destructor frees whatever exists, so a step may return false at any point.
class final_link {
 public:
  final_link(kov_file* output, kov_link_info* info) {
    s_.info = info;
    s_.output = output;
    // -1 says that no file-name symbol and no ".bf" symbol has been written yet; 0 would be a real
    // output index.
    s_.last_file_index = -1;
    s_.last_bf_index = -1;
  }
  ~final_link() {
    free_work_buffers();
    delete s_.rooms;
    if (s_.strings != nullptr) kov_strtab_free(s_.strings);
    if (s_.types != nullptr) {
      kov_hash_table_release(&s_.types->table);
      std::free(s_.types);
    }
  }
  final_link(const final_link&) = delete;
  final_link& operator=(const final_link&) = delete;

  // The order carries the link. Places are fixed before anything is written; COFF inputs and then
  // foreign locals fill the symbol table; the file-name chain is closed at the index where globals
  // start; relocations wait for the globals' numbers; and the string table goes last, since the
  // steps before it add names.
  bool run() {
    if (!set_up()) return false;
    if (!lay_out_output()) return false;
    if (!count_output_sections()) return false;
    if (!allocate_relocation_arrays()) return false;
    place_line_numbers();
    if (!allocate_work_buffers()) return false;
    start_symbols();
    if (!link_orders()) return false;
    if (!write_foreign_locals()) return false;
    if (!coff_hooks(output())->final_link_postscript(output(), &s_)) return false;
    free_work_buffers();
    if (!close_file_symbol_chain()) return false;
    if (!write_globals()) return false;
    if (!write_output_relocations()) return false;
    if (coff_link_table* table = coff_link_table_of(info());
        table != nullptr && !kov_stabs_write_strings(output(), &table->stabs))
      return false;
    if (!write_string_table()) return false;
    output()->symbol_count = 0;  // written already: the writer leaves them alone
    return true;
  }

 private:
  kov_file* output() const { return s_.output; }
  kov_link_info* info() const { return s_.info; }
  coff_backend_hooks* record() const { return coff_hooks(s_.output); }

  bool set_up() {
    coff_data(output())->link_control = info();
    s_.rooms = new coff_section_rooms;
    s_.strings = kov_strtab_create();
    if (s_.strings == nullptr) return false;
    s_.types = static_cast<coff_type_merge_table*>(kov_heap_zalloc(sizeof(coff_type_merge_table)));
    if (s_.types == nullptr) return false;
    if (!kov_hash_table_setup(&s_.types->table, coff_type_merge_entry_new, sizeof(coff_type_merge_entry))) {
      // The pointer is cleared because the destructor would otherwise release a hash table that
      // was never set up.
      std::free(s_.types);
      s_.types = nullptr;
      return false;
    }
    return true;
  }

  // The layout runs once. An output whose writing has begun already has its file positions, and
  // they must not be worked out again.
  bool lay_out_output() { return output()->output_begun || record()->layout_sections(output()); }

  // What the output sections take from their link orders: relocation and line counts, the largest input, and the
  // file positions of the relocations; long section names go into the string table first.
  bool count_output_sections() {
    bool relocatable = is_relocatable(info());
    uint64_t position = coff_data(output())->reloc_base;
    for (kov_section* o = output()->first_section; o != nullptr; o = o->next) {
      o->reloc_count = 0;
      o->line_count = 0;
      uint64_t relocs = 0, lines = 0;
      for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next) {
        if (p->kind == LINK_ORDER_INPUT_SECTION && p->u.indirect.section != nullptr) {
          kov_section* in = p->u.indirect.section;
          // Marks the input section as taking part in the output. mark_relocated_symbols,
          // copy_line_numbers and relocate_and_write_sections skip sections without it, so one
          // dropped by the link is not written.
          in->linker_mark = 1;
          if (in->owner == nullptr || !coff_is_coff_file(in->owner)) continue;
          uint64_t contents = 0;
          // The counts come from file headers and are about to size buffers, so each table is
          // checked against the file before its count is added up or allowed to raise a maximum.
          if (!contents_to_read(in, &contents) || !relocations_in_file(in)) return false;
          if (!strips_debugging(info())) {
            if (!table_in_file(in, in->line_file_pos, in->line_count, coff_hooks(in->owner)->line_size, "line numbers"))
              return false;
            lines += in->line_count;
            max_lines_ = std::max<uint64_t>(max_lines_, in->line_count);
          }
          // Only relocatable output keeps relocations, so only there do they take room in the
          // file. The largest count of a single input is recorded either way, because a final link
          // still has to read and apply them.
          if (relocatable) relocs += in->reloc_count;
          max_contents_ = std::max(max_contents_, contents);
          max_relocs_ = std::max<uint64_t>(max_relocs_, in->reloc_count);
        } else if (relocatable && (p->kind == LINK_ORDER_SECTION_RELOC || p->kind == LINK_ORDER_SYMBOL_RELOC)) {
          ++relocs;
        }
      }
      if (relocs > UINT32_MAX || lines > UINT32_MAX) {
        kov_report_error("%pB: %pA: too many relocations or line numbers", output(), o);
        kov_set_error(KOV_ERR_TOO_BIG);
        return false;
      }
      o->reloc_count = static_cast<uint32_t>(relocs);
      o->line_count = static_cast<uint32_t>(lines);
      coff_section_room& room = s_.rooms->by_section[o];
      room.reloc_room = relocs;
      room.line_room = lines;
      if (relocs != 0) {
        o->reloc_file_pos = static_cast<int64_t>(position);
        o->flags |= KOV_SEC_RELOC;
        // With 10 relocations of 10 bytes the next section starts 100 bytes on. With 0xffff of
        // them in a PE file the extra entry makes 0x10000, or 655,360 bytes.
        position += (relocs + (needs_overflow_entry(output(), relocs) ? 1 : 0)) * record()->reloc_size;
      }
      if (record()->long_section_names != 0 && std::strlen(o->name) > 8) {
        if (kov_strtab_add(s_.strings, o->name, false, false) < 0) return false;
        s_.long_section_names = true;
      }
    }
    // The first byte after the last relocation, where place_line_numbers carries on.
    running_position_ = position;
    return true;
  }

  bool allocate_relocation_arrays() {
    if (!is_relocatable(info())) return true;
    for (auto& [section, room] : s_.rooms->by_section) {
      // A section without relocations keeps null arrays, which is why the writers test
      // room->relocs before they use the room.
      if (room.reloc_room == 0) continue;
      room.relocs = heap_array<coff_internal_reloc>(room.reloc_room);
      room.pending = heap_array<coff_link_entry*>(room.reloc_room);
      if (room.relocs == nullptr || room.pending == nullptr) return false;
    }
    return true;
  }

  // The line numbers follow the relocations, and the symbol table follows them; the counts start again from zero
  // and grow as the inputs are written.
  void place_line_numbers() {
    uint64_t position = running_position_;
    for (kov_section* o = output()->first_section; o != nullptr; o = o->next) {
      if (o->line_count != 0) {
        o->line_file_pos = static_cast<int64_t>(position);
        position += uint64_t{o->line_count} * record()->line_size;
      }
      if (o->reloc_count != 0 && !is_relocatable(info())) kov_assertion_failed("cofflink", __LINE__);
      // Both counts become fill levels from here on. The totals survive in the section's room, and
      // the file positions worked out from them stay valid even if fewer line numbers are written
      // than were counted.
      o->reloc_count = 0;
      o->line_count = 0;
    }
    // Stored twice: in the link state for the writers here, and in the output's own data for code
    // that sees only the file.
    s_.symbol_table_pos = position;
    coff_data(output())->symbol_table_pos = position;
  }

  bool allocate_work_buffers() {
    uint64_t symbols = 0;
    for (kov_file* f = info()->input_files; f != nullptr; f = f->link_next) {
      // Cleared for every input before the link orders run, since link_orders uses the flag to
      // link a file with several sections once.
      f->output_begun = 0;
      symbols = std::max(symbols, symbols_to_read(f));
    }
    // input_linker::prepare compares its symbol count with this and refuses an input that would
    // overrun the shared buffers.
    s_.buffered_symbols = symbols;
    uint32_t osymesz = record()->symbol_size;
    s_.internal_symbols = heap_array<coff_internal_symbol>(symbols);
    s_.symbol_sections = heap_array<kov_section*>(symbols);
    s_.symbol_indices = heap_array<int64_t>(symbols);
    // Sized for at least one symbol, so a null here always means that memory ran out, even in a
    // link without any symbols.
    s_.output_symbols = heap_array<uint8_t>(std::max<uint64_t>(symbols, 1) * osymesz);
    s_.line_numbers = heap_array<uint8_t>(max_lines_ * record()->line_size);
    s_.line_capacity = max_lines_;
    s_.contents = heap_array<uint8_t>(max_contents_);
    s_.contents_capacity = max_contents_;
    s_.external_relocs = heap_array<uint8_t>(max_relocs_ * record()->reloc_size);
    // In a relocatable link the relocations are loaded straight into the output section's own
    // array, so no separate working buffer is made.
    s_.internal_relocs = is_relocatable(info()) ? nullptr : heap_array<coff_internal_reloc>(max_relocs_);
    s_.reloc_capacity = max_relocs_;
    bool ok = (symbols == 0 || (s_.internal_symbols && s_.symbol_sections && s_.symbol_indices)) &&
              s_.output_symbols != nullptr && (max_lines_ == 0 || s_.line_numbers) &&
              (max_contents_ == 0 || s_.contents) && (max_relocs_ == 0 || s_.external_relocs) &&
              (max_relocs_ == 0 || is_relocatable(info()) || s_.internal_relocs);
    return ok;
  }

  void free_work_buffers() {
    for (void* p : {static_cast<void*>(s_.internal_symbols), static_cast<void*>(s_.symbol_sections),
                    static_cast<void*>(s_.symbol_indices), static_cast<void*>(s_.output_symbols),
                    static_cast<void*>(s_.line_numbers), static_cast<void*>(s_.contents),
                    static_cast<void*>(s_.external_relocs), static_cast<void*>(s_.internal_relocs)})
      std::free(p);
    // Every pointer is cleared, because the function runs once in the middle of the link and again
    // from the destructor.
    s_.internal_symbols = nullptr;
    s_.symbol_sections = nullptr;
    s_.symbol_indices = nullptr;
    s_.output_symbols = nullptr;
    s_.line_numbers = nullptr;
    s_.contents = nullptr;
    s_.external_relocs = nullptr;
    s_.internal_relocs = nullptr;
    s_.buffered_symbols = s_.line_capacity = s_.contents_capacity = s_.reloc_capacity = 0;
  }

  void start_symbols() {
    // From here on raw_symbol_count is both the number of entries written and the index the next
    // one gets. Aux entries count as entries.
    coff_data(output())->raw_symbol_count = 0;
    output()->symbol_count = 0;
    if (record()->start_final_link != nullptr) record()->start_final_link(output(), info());
  }

  // Each COFF input is linked whole the first time one of its sections comes up; the other orders are written
  // one by one.
  bool link_orders() {
    for (kov_section* o = output()->first_section; o != nullptr; o = o->next) {
      for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next) {
        kov_file* owner = p->kind == LINK_ORDER_INPUT_SECTION && p->u.indirect.section != nullptr
                              ? p->u.indirect.section->owner
                              : nullptr;
        if (owner != nullptr && coff_is_coff_file(owner) && owner->format_data != nullptr) {
          // A file's later sections reach this line after the file was linked whole, and are
          // passed over. output_begun is set only after success; a failure ends the link at once.
          if (coff_hooks(owner)->output_has_begun(owner)) continue;
          if (!_kov_coff_link_input_kov(&s_, owner)) return false;
          owner->output_begun = 1;
        } else if (p->kind == LINK_ORDER_SECTION_RELOC || p->kind == LINK_ORDER_SYMBOL_RELOC) {
          if (!_kov_coff_reloc_link_order(output(), &s_, o, p)) return false;
        } else if (!_kov_default_link_order(output(), info(), o, p)) {
          return false;
        }
      }
    }
    return true;
  }

  // Local symbols of inputs of other formats, written in COFF form after the COFF inputs' own.
  bool write_foreign_locals() {
    if (info()->strip == KOV_STRIP_ALL || info()->discard == KOV_DISCARD_ALL) return true;
    coff_file_data* data = coff_data(output());
    coff_backend_hooks* r = record();
    // Flags that rule a foreign symbol out whatever the strip and discard settings say. Debugging
    // symbols are dropped as well, with file names as the exception, because those head the chain
    // of source files.
    constexpr kov_symbol_flags never = KOV_SYM_SECTION_SYM | KOV_SYM_DEBUGGING_RELOC | KOV_SYM_THREAD_LOCAL |
                                       KOV_SYM_RELC | KOV_SYM_SRELC | KOV_SYM_SYNTHETIC;
    for (kov_file* f = info()->input_files; f != nullptr; f = f->link_next) {
      if (coff_is_coff_file(f) || f->output_symbols == nullptr) continue;
      for (uint32_t i = 0; i < f->symbol_count; ++i) {
        kov_symbol* sym = f->output_symbols[i];
        if (sym == nullptr || sym->name == nullptr) continue;
        if ((sym->flags & KOV_SYM_LOCAL) == 0 || (sym->flags & never) != 0 ||
            ((sym->flags & KOV_SYM_DEBUGGING) != 0 && (sym->flags & KOV_SYM_FILE) == 0))
          continue;
        bool merge_section = sym->section != nullptr && (sym->section->flags & KOV_SEC_MERGE) != 0;
        if ((info()->strip == KOV_STRIP_SOME && kov_hash_find(info()->keep_hash, sym->name, false, false) == nullptr) ||
            (((info()->discard == KOV_DISCARD_SEC_MERGE && merge_section && !is_relocatable(info())) ||
              info()->discard == KOV_DISCARD_L) &&
             f->target->is_local_label(f, sym->name)))
          continue;
        uint64_t position = s_.symbol_table_pos + uint64_t{data->raw_symbol_count} * r->symbol_size;
        if (position > static_cast<uint64_t>(INT64_MAX) ||
            kov_io_seek(output(), static_cast<int64_t>(position), SEEK_SET) != 0)
          return false;
        coff_symbol_writer w{output(), data->raw_symbol_count, {}, nullptr, 0};
        coff_internal_symbol x{};
        coff_internal_aux_entry aux{};
        if (!coff_emit_foreign_symbol(w, sym, &x, &aux)) return false;
        // The writer counts raw entries, so this is 1 plus the aux entries, or 0 when the symbol
        // has no COFF form. The count in the output moves only after the names are patched and the
        // chain updated, since both still need the symbol's own index.
        uint64_t written = w.written - data->raw_symbol_count;
        if (written == 0) continue;
        if (!patch_foreign_names(sym, x, aux, position)) return false;
        if (x.storage_class == C_FILE && !chain_file_symbol(x, data->raw_symbol_count)) return false;
        data->raw_symbol_count += static_cast<uint32_t>(written);
      }
    }
    return true;
  }

  // The symbol writer kept the long names to itself: they go into the link's string table instead.
  bool patch_foreign_names(kov_symbol* sym, coff_internal_symbol& x, coff_internal_aux_entry& aux, uint64_t position) {
    coff_backend_hooks* r = record();
    uint8_t ext[COFF_BIGOBJ_SYMBOL_SIZE] = {};
    if (x.storage_class == C_FILE && x.aux_count != 0) {
      // An empty inline name with a nonzero offset is a long file name. It stands in the aux
      // entry, one entry after the symbol, so that entry is encoded again and written over at
      // position plus one symbol size.
      if (aux.file.name[0] == 0 && aux.file.offset != 0) {
        int64_t at = kov_strtab_add(s_.strings, sym->name, !info()->traditional_format, true);
        if (at < 0) return false;
        aux.file.offset = static_cast<uint32_t>(STRING_SIZE_SIZE + at);
        r->aux_out(output(), &aux, x.type, C_FILE, 0, 1, ext);
        if (!write_at(output(), position + r->symbol_size, ext, r->aux_size)) return false;
      }
      return true;
    }
    // Short names are complete as written. For a long one the symbol is encoded again with its
    // offset in the link's table and written over the first copy.
    if (!x.name_in_strings() || x.name_offset == 0) return true;
    int64_t at = kov_strtab_add(s_.strings, sym->name, !info()->traditional_format, true);
    if (at < 0) return false;
    x.name_offset = STRING_SIZE_SIZE + at;
    r->symbol_out(output(), &x, ext);
    return write_at(output(), position, ext, r->symbol_size);
  }

  // A file-name symbol's value is the index of the next one: the previous one learns this one's index.
  bool chain_file_symbol(const coff_internal_symbol& x, uint64_t index) {
    // With file symbols at index 0 and then at 12, the one at 0 gets the value 12 and is written
    // again in place. The latest symbol is kept decoded in last_file, because its own value is
    // known only when the next one comes or the chain is closed.
    if (s_.last_file_index != -1) {
      s_.last_file.value = index;
      uint8_t ext[COFF_BIGOBJ_SYMBOL_SIZE] = {};
      record()->symbol_out(output(), &s_.last_file, ext);
      if (!write_at(output(), s_.symbol_table_pos + uint64_t(s_.last_file_index) * record()->symbol_size, ext,
                    record()->symbol_size))
        return false;
    }
    s_.last_file_index = static_cast<int64_t>(index);
    s_.last_file = x;
    return true;
  }

  // The last file-name symbol points at the first global.
  bool close_file_symbol_chain() {
    uint64_t count = coff_data(output())->raw_symbol_count;
    // Must run after the last local symbol and before the first global, when raw_symbol_count is
    // exactly the first global's index. A value that is already right, as flush_symbols often
    // leaves it, saves the write.
    if (s_.last_file_index == -1 || s_.last_file.value == count) return true;
    s_.last_file.value = count;
    uint8_t ext[COFF_BIGOBJ_SYMBOL_SIZE] = {};
    record()->symbol_out(output(), &s_.last_file, ext);
    return write_at(output(), s_.symbol_table_pos + uint64_t(s_.last_file_index) * record()->symbol_size, ext,
                    record()->symbol_size);
  }

  bool write_globals() {
    // A task link takes two passes: the first writes defined externals as statics, the second
    // writes what is left. A symbol written by the first has an output index, and the second
    // passes over it.
    if (info()->task_link) {
      s_.global_to_static = true;
      kov_link_walk_symbols(info()->hash, coff_write_task_global, &s_);
      // The walk itself returns nothing here that tells success from failure, so write_global
      // notes a failure in the shared state before it stops.
      if (s_.failed) return false;
    }
    s_.global_to_static = false;
    kov_link_walk_symbols(info()->hash, _kov_coff_write_global_sym, &s_);
    return !s_.failed;
  }

  // Relocatable output: the relocations of each section, their pending globals now numbered.
  bool write_output_relocations() {
    if (!is_relocatable(info())) return true;
    coff_backend_hooks* r = record();
    for (kov_section* o = output()->first_section; o != nullptr; o = o->next) {
      if (o->reloc_count == 0) continue;
      coff_section_room* room = coff_room_of(&s_, o);
      if (room == nullptr || room->relocs == nullptr || o->reloc_count > room->reloc_room) {
        kov_assertion_failed("cofflink", __LINE__);
        continue;
      }
      uint64_t count = o->reloc_count;
      bool overflow = needs_overflow_entry(output(), count);
      uint8_t* buffer = heap_array<uint8_t>((count + (overflow ? 1 : 0)) * r->reloc_size);
      if (buffer == nullptr) return false;
      uint8_t* at = buffer;
      if (overflow) {
        // The first entry carries the true count in its address field, itself included: for 0xffff
        // relocations it holds 0x10000.
        coff_internal_reloc first{count + 1, 0, 0};
        r->reloc_out(output(), &first, at);
        at += r->reloc_size;
      }
      for (uint64_t i = 0; i < count; ++i) {
        // A pending entry is a global that had no index when its relocation was gathered.
        // write_globals has run by now, and the COFF_INDEX_WANTED mark made it write the symbol
        // even when stripping, so the index can be filled in.
        if (room->pending[i] != nullptr) {
          if (room->pending[i]->output_index < 0) kov_assertion_failed("cofflink", __LINE__);
          room->relocs[i].symbol_index = room->pending[i]->output_index;
        }
        r->reloc_out(output(), &room->relocs[i], at);
        at += r->reloc_size;
      }
      bool ok = o->reloc_file_pos >= 0 &&
                write_at(output(), static_cast<uint64_t>(o->reloc_file_pos), buffer, static_cast<uint64_t>(at - buffer));
      std::free(buffer);
      if (!ok) return false;
    }
    return true;
  }

  bool write_string_table() {
    coff_file_data* data = coff_data(output());
    // An output without symbols or long section names has nothing that refers to strings.
    // Otherwise the table is written, directly after the last symbol, where readers look for it.
    if (data->raw_symbol_count == 0 && !s_.long_section_names) return true;
    uint64_t position = s_.symbol_table_pos + uint64_t{data->raw_symbol_count} * record()->symbol_size;
    // The stored size includes its own 4 bytes: 30 bytes of strings give 34. The word is 32 bits
    // wide, so a larger table is an error and not cut short.
    uint64_t size = kov_strtab_size(s_.strings) + STRING_SIZE_SIZE;
    if (size > UINT32_MAX) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
    uint8_t word[4];
    output()->target->store_header_32(size, word);
    if (!write_at(output(), position, word, 4) || !kov_strtab_emit(output(), s_.strings)) return false;
    data->strings_written = true;
    return true;
  }

  coff_final_link_state s_{};
  uint64_t running_position_ = 0;
  uint64_t max_contents_ = 0, max_relocs_ = 0, max_lines_ = 0;
};

}  // namespace

bool coff_link_finish_output(kov_file* output, kov_link_info* info) {
  if (!coff_is_coff_file(output) || output->format_data == nullptr || info == nullptr ||
      coff_link_table_of(info) == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  // The link state uses new, maps and vectors, which throw when memory runs out, while the callers
  // expect false and an error code. Unwinding runs the final_link destructor, so its buffers and
  // tables are freed on this path too.
  try {
    final_link link(output, info);
    return link.run();
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
}

bool coff_no_postscript(kov_file*, coff_final_link_state*) { return true; }

// Writes a relocation that the linker script or the linker itself asked for, not one copied from
// an input. A nonzero addend is stored in the section's contents; the relocation is then appended
// to the output section's room, and write_output_relocations puts it in the file.
bool _kov_coff_reloc_link_order(kov_file* output, coff_final_link_state* state, kov_section* output_section,
                                kov_link_order_entry* order) {
  kov_link_info* info = state->info;
  kov_link_order_reloc* request = order->u.reloc.p;
  const kov_howto* howto = request != nullptr ? output->target->howto_for_code(output, request->code) : nullptr;
  if (howto == nullptr) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  const char* target_name = order->kind == LINK_ORDER_SYMBOL_RELOC ? request->target.name
                            : request->target.section != nullptr    ? request->target.section->name
                                                                    : "";
  if (request->addend != 0) {
    // The addend lives in the field, which must lie inside the section.
    uint64_t size = kov_get_reloc_size(howto);
    // Written as a subtraction so that a large offset cannot wrap: with a section of 16 bytes, a
    // 4-byte field at 12 fits, and one at 13 does not.
    if (order->offset > output_section->size || size > output_section->size - order->offset) {
      kov_report_error("%pB: bad reloc address %#llx in section `%pA'", output,
                       static_cast<unsigned long long>(order->offset), output_section);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    uint8_t buffer[8] = {};
    // The addend is relocated into a zeroed buffer of its own, which then replaces the field
    // whole. An overflow is reported through the callback and the link goes on.
    kov_reloc_status status = _kov_relocate_contents(howto, output, request->addend, buffer);
    if (status == RELOC_STATUS_OVERFLOW) {
      if (info->callbacks != nullptr && info->callbacks->on_reloc_overflow != nullptr)
        info->callbacks->on_reloc_overflow(info, nullptr, target_name, howto->name, request->addend, nullptr,
                                           nullptr, 0);
    } else if (status != RELOC_STATUS_OK) {
      kov_internal_abort("cofflink", __LINE__, "_kov_coff_reloc_link_order");
    }
    if (!kov_write_section_contents(output, output_section, buffer, order->offset, size)) return false;
  }

  if (order->kind == LINK_ORDER_SECTION_RELOC) kov_internal_abort("cofflink", __LINE__, "_kov_coff_reloc_link_order");
  coff_section_room* room = coff_room_of(state, output_section);
  // reloc_count is the next free slot, so it must be below the room counted earlier. The room
  // counted this link order, so running out means that the counting and the writing disagree.
  if (room == nullptr || room->relocs == nullptr || output_section->reloc_count >= room->reloc_room) {
    kov_assertion_failed("cofflink", __LINE__);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  coff_internal_reloc* r = &room->relocs[output_section->reloc_count];
  coff_link_entry** pending = &room->pending[output_section->reloc_count];
  *r = {};
  *pending = nullptr;
  r->address = order->offset + output_section->vma;
  auto* entry = reinterpret_cast<coff_link_entry*>(
      kov_link_lookup_symbol_wrapped(output, info, request->target.name, false, false, true));
  if (entry != nullptr) {
    if (entry->output_index >= 0) {
      r->symbol_index = entry->output_index;
    } else {
      *pending = entry;
      // The mark makes write_global write the symbol even if the strip settings would leave it
      // out, since a relocation cannot name a symbol that is not in the table.
      entry->output_index = COFF_INDEX_WANTED;
    }
  } else {
    if (info->callbacks != nullptr && info->callbacks->on_unattached_reloc != nullptr)
      info->callbacks->on_unattached_reloc(info, request->target.name, nullptr, nullptr, 0);
    r->symbol_index = 0;
  }
  r->type = static_cast<uint16_t>(howto->type);
  ++output_section->reloc_count;
  return true;
}

namespace {

// Writes one global as its final symbol and its aux entries at the end of the output's symbol table.
bool write_global(coff_final_link_state* s, coff_link_entry* h) {
  kov_file* output = s->output;
  kov_link_info* info = s->info;
  coff_backend_hooks* r = coff_hooks(output);
  coff_file_data* data = coff_data(output);
  const char* name = h->root.root.key;
  // COFF_INDEX_WANTED overrides both strip settings. Without that, a stripped relocatable output
  // could hold relocations against symbols that were never written.
  if (h->output_index != COFF_INDEX_WANTED &&
      (info->strip == KOV_STRIP_ALL ||
       (info->strip == KOV_STRIP_SOME && kov_hash_find(info->keep_hash, name, false, false) == nullptr)))
    return true;

  coff_internal_symbol x{};
  switch (h->root.state) {
    case LINK_SYM_NEW:
      // Looked up but never defined or referenced by any input: nothing to write.
      return true;
    case LINK_SYM_UNDEFINED:
      if (h->output_index == COFF_INDEX_DISCARDED) return true;
      [[fallthrough]];
    case LINK_SYM_UNDEFINED_WEAK:
      x.section_number = COFF_N_UNDEF;
      x.value = 0;
      break;
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK: {
      kov_section* section = h->root.u.defined.section;
      if (section == nullptr) return true;
      kov_section* out = output_of(section);
      x.section_number = output_section_number(section);
      // With value 0x10 in a section placed 0x200 into an output section at 0x1000, PE stores
      // 0x210, an offset into the section, and other COFF stores the address 0x1210.
      x.value = h->root.u.defined.value + section->output_offset;
      if (data->is_pe == 0) x.value += out->vma;
      // The symbol's value field is 32 bits wide. A symbol that does not fit is left out and
      // reported, unless the linker defined it itself; the link does not fail for it.
      if (x.value > 0xffffffffu) {
        if (!h->root.linker_defined)
          kov_report_error("%pB: stripping non-representable symbol '%s' (value %llx)", output, name,
                           static_cast<unsigned long long>(x.value));
        return true;
      }
      break;
    }
    case LINK_SYM_COMMON:
      // COFF has no section for commons: an undefined section number with a nonzero value means a
      // common of that size.
      x.section_number = COFF_N_UNDEF;
      x.value = h->root.u.common.size;
      break;
    case LINK_SYM_INDIRECT:
    case LINK_SYM_WARNING: return true;
  }

  // A name of exactly 8 characters fills the inline field and has no NUL; shorter ones are padded
  // by the zeros x started with. From 9 characters on the name goes into the string table.
  if (std::strlen(name) <= 8) {
    std::memcpy(x.short_name, name, std::strlen(name));
  } else {
    int64_t at = kov_strtab_add(s->strings, name, !info->traditional_format, false);
    if (at < 0) {
      s->failed = true;
      return false;
    }
    x.name_offset = STRING_SIZE_SIZE + at;
  }
  // An entry no COFF symbol described, such as one the linker made, has class 0 and goes out as an
  // ordinary external.
  x.storage_class = h->storage_class != 0 ? h->storage_class : C_EXT;
  x.type = h->type;
  if (s->global_to_static) {
    // In the task pass a symbol that is not external is left for the second pass, and its output
    // index stays unset.
    if (!is_external(output, x.storage_class)) return true;
    x.storage_class = C_STAT;
  }
  // A weak symbol nothing overrode is an ordinary external in a plain executable.
  if (info->output_kind == KOV_LINK_OUTPUT_PDE && is_weak_external(output, x.storage_class)) x.storage_class = C_EXT;
  unsigned aux_count = h->aux_entries != nullptr ? h->aux_count : 0;
  x.aux_count = static_cast<uint8_t>(aux_count);

  uint8_t ext[COFF_BIGOBJ_SYMBOL_SIZE] = {};
  r->symbol_out(output, &x, ext);
  uint64_t position = s->symbol_table_pos + uint64_t{data->raw_symbol_count} * r->symbol_size;
  if (!write_at(output, position, ext, r->symbol_size)) {
    s->failed = true;
    return false;
  }
  // The index is recorded only after the symbol is in the file, and before its aux entries are
  // added to the count, so it names the symbol itself.
  h->output_index = static_cast<int32_t>(data->raw_symbol_count);
  ++data->raw_symbol_count;

  // Section aux entries take the final sizes and counts of their output section.
  for (unsigned i = 0; i < aux_count; ++i) {
    coff_internal_aux_entry* aux = &h->aux_entries[i];
    // The aux entry read from the input describes the input section. Sizes and counts are final
    // only now, after all the inputs have been written, so they are filled in from the output
    // section.
    if (i == 0 && (x.storage_class == C_STAT || x.storage_class == C_HIDDEN) && x.type == 0 &&
        is_defined(&h->root) && h->root.u.defined.section != nullptr &&
        h->root.u.defined.section->output_section != nullptr) {
      kov_section* out = h->root.u.defined.section->output_section;
      aux->section.length = static_cast<uint32_t>(out->size);
      bool reported = data->is_pe == 0 || is_relocatable(info);
      if (out->reloc_count > 0xffff && reported)
        kov_report_error("%pB: %pA: reloc overflow: %#x > 0xffff", output, out, out->reloc_count);
      if (out->line_count > 0xffff && reported)
        kov_report_error("%pB: warning: %pA: line number overflow: %#x > 0xffff", output, out, out->line_count);
      aux->section.reloc_count = static_cast<uint16_t>(out->reloc_count);
      aux->section.line_count = static_cast<uint16_t>(out->line_count);
      aux->section.checksum = 0;
      aux->section.associated = 0;
      aux->section.selection = 0;
    }
    std::memset(ext, 0, sizeof ext);
    r->aux_out(output, aux, x.type, x.storage_class, i, aux_count, ext);
    // Written without a seek: the file position stands right behind the symbol just written, and
    // each aux entry follows the one before it.
    if (kov_io_write(ext, r->aux_size, output) != static_cast<int64_t>(r->aux_size)) {
      s->failed = true;
      return false;
    }
    ++data->raw_symbol_count;
  }
  return true;
}

}  // namespace

bool _kov_coff_write_global_sym(kov_link_symbol_entry* entry, void* data) {
  auto* s = static_cast<coff_final_link_state*>(data);
  // A warning entry wraps the real one, which is written in its place. The walk may also reach the
  // real entry by itself; whichever visit comes second finds an output index and does nothing.
  if (entry->state == LINK_SYM_WARNING) {
    entry = entry->u.indirect.target;
    if (entry == nullptr || entry->state == LINK_SYM_NEW) return true;
  }
  auto* h = reinterpret_cast<coff_link_entry*>(entry);
  if (h->output_index >= 0) return true;
  return write_global(s, h);
}

bool coff_write_task_global(kov_link_symbol_entry* entry, void* data) {
  if (entry->state == LINK_SYM_WARNING) entry = entry->u.indirect.target;
  if (entry == nullptr) return true;
  auto* h = reinterpret_cast<coff_link_entry*>(entry);
  // Undefined and common symbols are left for the second pass, which writes them as externals: a
  // task link makes only its own definitions static.
  if (h->output_index >= 0 || !is_defined(entry)) return true;
  auto* s = static_cast<coff_final_link_state*>(data);
  bool saved = s->global_to_static;
  s->global_to_static = true;
  bool ok = write_global(s, h);
  s->global_to_static = saved;
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Linking one input file

namespace {

// The ".drectve" text of an input. Every scan stops at the end of the section: the text need not end in a NUL or
// a space, and it is read, never written.
struct directive_scanner {
  // The position moves forward only, and every read through it is preceded by a comparison with
  // end.
  const uint8_t* p;
  const uint8_t* end;

  bool at(std::string_view word) const {
    return static_cast<size_t>(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0;
  }

  // A word runs from the next non-blank to a blank, a NUL or the end; scanning resumes after its terminator.
  std::string_view word() {
    while (p < end && *p == ' ') ++p;
    const uint8_t* start = p;
    while (p < end && *p != ' ' && *p != '\0') ++p;
    std::string_view w(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
    // The terminator is skipped so that the next scan starts on new text; at the end of the
    // section there is none, and p stays at end. For "-attr .data RW" the two calls give ".data"
    // and "RW".
    if (p < end) ++p;
    return w;
  }

  // An unsigned number as the C library reads one in base 0 (decimal, "0x" hexadecimal, leading-0 octal), from
  // the text only; without digits the scan stays where it was and the value is 0.
  uint64_t number() {
    const uint8_t* q = p;
    while (q < end && std::isspace(*q)) ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    unsigned base = 10;
    // The leading 0 is not consumed in the octal case: it counts as a digit, so a lone "0" is the
    // number 0 and not a missing one. "0x" needs a hexadecimal digit behind it; without one, the 0
    // is read and the scan stops at the x.
    if (q < end && *q == '0') {
      base = 8;
      if (q + 2 < end && (q[1] == 'x' || q[1] == 'X') && std::isxdigit(q[2])) {
        base = 16;
        q += 2;
      }
    }
    uint64_t value = 0;
    bool any = false, overflow = false;
    for (; q < end; ++q) {
      // 99 stands for a character that is no digit in any base. Letters are folded to lower case
      // by the 0x20 bit, so 'F' and 'f' both give 15, and a digit too large for the base, such as
      // 8 in octal, ends the number.
      unsigned d = std::isdigit(*q) ? *q - '0' : std::isxdigit(*q) ? (*q | 0x20) - 'a' + 10 : 99;
      if (d >= base) break;
      // Tests whether value * base + d would pass 64 bits before doing it. The remaining digits
      // are still consumed after an overflow, so the scan goes on behind the number; the result is
      // then UINT64_MAX.
      if (value > (UINT64_MAX - d) / base) overflow = true;
      else value = value * base + d;
      any = true;
    }
    if (!any) return 0;
    p = q;
    if (overflow) return UINT64_MAX;
    // A minus sign wraps in unsigned arithmetic, as strtoull does: "-1" gives UINT64_MAX.
    return negative ? ~value + 1 : value;
  }

  // "-heap" and "-stack": the reserve, and the commit after a comma.
  void sizes(uint64_t* reserve, uint64_t* commit) {
    *reserve = number();
    // For "-stack 0x100000,0x1000" the reserve becomes 0x100000 and the commit 0x1000. Without a
    // comma the commit in the header keeps its earlier value.
    if (p < end && *p == ',') {
      ++p;
      *commit = number();
    }
  }
};

// "-attr NAME LETTERS": W makes the section writable, X executable; R and S say nothing new.
void apply_section_attributes(kov_file* input, std::string_view name, std::string_view letters) {
  bool writable = false, executable = false;
  for (char c : letters) {
    if (c == 'W') writable = true;
    else if (c == 'X') executable = true;
    else if (c != 'R' && c != 'S') break;
  }
  kov_section* s = kov_find_section_by_name(input, std::string(name).c_str());
  // A directive may name a section the file does not have; it is then ignored. The flags are only
  // added to, so a missing W makes a section read-only, while a given W does not clear a read-only
  // flag already set.
  if (s == nullptr) return;
  if (executable) s->flags |= KOV_SEC_CODE;
  if (!writable) s->flags |= KOV_SEC_READONLY;
}

// The options an input's ".drectve" section passes to a PE link; the linker's own options ("/EXPORT" and the like)
// are not this library's to act on.
bool apply_directives(kov_file* input, kov_file* output) {
  kov_section* section = kov_find_section_by_name(input, ".drectve");
  if (section == nullptr) return true;
  uint8_t* text = nullptr;
  if (!kov_read_whole_section(input, section, &text)) return false;
  directive_scanner d{text, text + (text != nullptr ? section->size : 0)};
  pe_optional_header& h = pe_data(output)->pe_header;
  // Every branch moves p forward by at least one byte, so the loop ends on any text, and unknown
  // options are passed over byte by byte. When the section gives no text, p equals end and nothing
  // is read. Options of a later input overwrite the header values set by an earlier one.
  while (d.p < d.end) {
    if (*d.p != '-') {
      ++d.p;
    } else if (d.at("-attr")) {
      d.p += 5;
      std::string_view name = d.word();
      std::string_view letters = d.word();
      apply_section_attributes(input, name, letters);
    } else if (d.at("-heap")) {
      d.p += 5;
      d.sizes(&h.size_of_heap_reserve, &h.size_of_heap_commit);
    } else if (d.at("-stack")) {
      d.p += 6;
      d.sizes(&h.size_of_stack_reserve, &h.size_of_stack_commit);
    } else if (d.at("-aligncomm:")) {
      // Common alignment is taken when the symbols are read; by now it is too late to act on it.
      d.p += 11;
    } else {
      ++d.p;
    }
  }
  std::free(text);
  return true;
}

bool is_tag_class(uint8_t c) { return c == C_STRTAG || c == C_UNTAG || c == C_ENTAG; }

// Classes whose value is not an address.
bool keeps_value(uint8_t c) {
  switch (c) {
    case 1: case 4: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17:
    case 18: case 102: return true;
    default: return false;
  }
}

// Debugging classes of absolute symbols, which stripping debugging information drops.
bool is_debugging_class(uint8_t c) {
  switch (c) {
    case 1: case 4: case 8: case 9: case 11: case 16: case 17: case 18: case 102: return true;
    default: return false;
  }
}

// Four bytes are compared, so the NUL after ".bf" counts and a longer name beginning with it does
// not match. The name must be inline: the bytes of a long one hold an offset.
bool is_bf_symbol(const coff_internal_symbol& s) { return !s.name_in_strings() && std::memcmp(s.short_name, ".bf", 4) == 0; }

// Whether a section was taken off the output's section list.
bool removed_from_list(const kov_file* output, const kov_section* s) {
  if (s->owner != output) return true;
  // A section still on the list is reached from its neighbour: its predecessor's next pointer, or
  // the list's head for the first. A removed section keeps its own pointers, but nobody points at
  // it any more. Sections the output does not own, the absolute one among them, count as removed.
  return s->prev != nullptr ? s->prev->next != s : output->first_section != s;
}

struct merge_element {
  std::string name;
  uint16_t type;
  int64_t tag_index;
};

// Links one COFF input: writes its local symbols into a shared buffer, renumbers what refers to
// them, then relocates and writes its sections. idx_ ties the steps together, mapping each input
// symbol index to its output index, or to -1 when the symbol was not written here.
class input_linker {
 public:
  input_linker(coff_final_link_state* state, kov_file* input)
      : s_(state), input_(input), output_(state->output), info_(state->info), in_(coff_hooks(input)),
        out_(coff_hooks(state->output)), data_(coff_data(input)) {}

  // The order matters. Aux entries refer to symbols further on, so all symbols are placed first.
  // Line numbers patch function entries that must still be in the buffer, so the flush comes after
  // them. Sections go last because their relocations need the finished idx_.
  bool run() {
    if (in_->line_size != out_->line_size) kov_assertion_failed("cofflink", __LINE__);
    if (!coff_read_external_symbols(input_)) return false;
    if (coff_data(output_)->is_pe != 0 && !apply_directives(input_, output_)) return false;
    if (!prepare()) return false;
    if (!mark_relocated_symbols()) return false;
    if (!write_local_symbols()) return false;
    if (!fix_aux_entries()) return false;
    if (!copy_line_numbers()) return false;
    if (!flush_symbols()) return false;
    if (!relocate_and_write_sections()) return false;
    if (!info_->keep_memory) coff_release_cached_tables(input_);
    return true;
  }

 private:
  uint8_t* output_slot(int64_t index) const {
    // The buffer holds only this input's symbols, so the slot is counted from base_: with base_
    // 100, output index 103 is slot 3. Only an index for which written_here is true, or the one
    // being written, may be passed.
    return s_->output_symbols + static_cast<uint64_t>(index - static_cast<int64_t>(base_)) * out_->symbol_size;
  }
  const uint8_t* input_entry(uint64_t index) const { return data_->external_symbols + index * in_->symbol_size; }
  // False for -1, and for the index of a tag that an earlier input wrote; those entries are in the
  // file and no longer in the buffer.
  bool written_here(int64_t index) const { return index >= static_cast<int64_t>(base_) && index < output_index_; }

  bool prepare() {
    count_ = data_->raw_symbol_count;
    if (count_ != 0 && data_->external_symbols == nullptr) {
      kov_set_error(KOV_ERR_NO_SYMBOLS);
      return false;
    }
    if (count_ > s_->buffered_symbols) {
      // An input that joined the link after its buffers were sized.
      kov_assertion_failed("cofflink", __LINE__);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    syms_ = s_->internal_symbols;
    secs_ = s_->symbol_sections;
    idx_ = s_->symbol_indices;
    hashes_ = reinterpret_cast<coff_link_entry**>(data_->link_entries);
    for (uint64_t i = 0; i < count_; ++i) {
      syms_[i] = {};
      secs_[i] = nullptr;
      idx_[i] = -1;
    }
    // The output's symbol count before this input. It moves only in flush_symbols, so base_ stays
    // the index of buffer slot 0 while the input is being linked.
    base_ = coff_data(output_)->raw_symbol_count;
    output_index_ = static_cast<int64_t>(base_);
    relocatable_ = is_relocatable(info_);
    return true;
  }

  coff_link_entry* hash(uint64_t index) const { return hashes_ != nullptr ? hashes_[index] : nullptr; }

  // When a relocatable link strips or discards symbols, those its relocations name must be written all the same.
  bool mark_relocated_symbols() {
    // Marking uses idx_ for a second purpose for a while: 0 means that no relocation names the
    // symbol, -1 that one does. write_local_symbols reads the mark of each symbol and then sets
    // the entry to -1 before giving it its real meaning.
    marking_ = relocatable_ && !(info_->strip == KOV_STRIP_NONE && info_->discard == KOV_DISCARD_NONE);
    if (!marking_) return true;
    for (uint64_t i = 0; i < count_; ++i) idx_[i] = 0;
    if (count_ == 0) return true;
    for (kov_section* o = input_->first_section; o != nullptr; o = o->next) {
      if (!o->linker_mark || (o->flags & KOV_SEC_RELOC) == 0 || o->reloc_count == 0 ||
          kov_is_absolute_section(output_of(o)))
        continue;
      coff_internal_reloc* relocs = coff_load_internal_relocs(input_, o, false, nullptr, false, nullptr);
      if (relocs == nullptr) return false;
      for (uint32_t k = 0; k < o->reloc_count; ++k)
        if (relocs[k].symbol_index >= 0 && static_cast<uint64_t>(relocs[k].symbol_index) < count_)
          idx_[relocs[k].symbol_index] = -1;
      // The relocations may be the section's own cached array, which must stay; only a separate
      // copy is freed.
      if (coff_extra(o) == nullptr || relocs != coff_extra(o)->relocs) std::free(relocs);
    }
    return true;
  }

  // Reads the symbol at an index into the internal buffer with its aux count cut to the table.
  coff_internal_symbol& read_symbol(uint64_t i) {
    // syms_ keeps the symbol as the input has it. The relocate step subtracts and adds these
    // values, so the changes made for the output are done on a copy.
    coff_internal_symbol& x = syms_[i];
    x = {};
    in_->symbol_in(input_, input_entry(i), &x);
    x.aux_count = static_cast<uint8_t>(std::min<uint64_t>(x.aux_count, count_ - 1 - i));
    return x;
  }

  bool write_local_symbols() {
    uint64_t i = 0;
    while (i < count_) {
      coff_internal_symbol& original = read_symbol(i);
      // The relocate step sees the symbol as read; the copy is what goes out.
      coff_internal_symbol x = original;
      coff_symbol_kind kind = in_->classify_symbol(input_, &x);
      switch (kind) {
        case COFF_KIND_GLOBAL:
        case COFF_KIND_SECTION:
        case COFF_KIND_LOCAL: secs_[i] = coff_section_by_number(input_, x.section_number); break;
        case COFF_KIND_COMMON: secs_[i] = &kov_common_section; break;
        case COFF_KIND_UNDEFINED: secs_[i] = &kov_undefined_section; break;
      }
      // The mark has to be read before the next line overwrites it.
      bool must_write = marking_ && idx_[i] != 0;
      idx_[i] = -1;
      uint64_t add = 1 + uint64_t{x.aux_count};
      bool global = false;
      bool skip = false;
      if (!choose(i, x, kind, must_write, &global, &skip, &add)) return false;
      if (!skip && !write_symbol(i, x, global, add)) return false;
      // Covers the aux entries, and for a merged tag its elements too, so that none of them keeps
      // a section, an index or a leftover mark.
      for (uint64_t k = 1; k < add && i + k < count_; ++k) {
        secs_[i + k] = nullptr;
        idx_[i + k] = -1;
      }
      i += add;
    }
    return true;
  }

  // Whether a symbol stays out of the output's local symbols (globals come at the end, written by the global
  // pass), by the strip and discard settings, its section, its name and, for a tag, an identical earlier one.
  bool choose(uint64_t i, const coff_internal_symbol& x, coff_symbol_kind kind, bool must_write, bool* global,
              bool* skip, uint64_t* add) {
    // The tests run from general to particular, and each looks only at symbols still to be
    // written. must_write overrides strip and discard, but not the rule that ordinary globals wait
    // for the global pass: a relocation reaches those through their link entries.
    if (info_->strip == KOV_STRIP_ALL && !must_write) *skip = true;
    if (!*skip) {
      switch (kind) {
        case COFF_KIND_GLOBAL:
        case COFF_KIND_COMMON:
        case COFF_KIND_SECTION:
          *global = true;
          // A function stays with its line numbers and ".bf" chain here.
          if (!coff_is_function_type(x.type)) *skip = true;
          break;
        case COFF_KIND_UNDEFINED:
          *global = true;
          *skip = true;
          break;
        case COFF_KIND_LOCAL:
          if (info_->discard == KOV_DISCARD_ALL && !must_write) *skip = true;
          break;
      }
    }
    // A static with type 0 and aux entries is a section symbol. When its output section is gone,
    // the symbol would describe nothing.
    if (!*skip && !must_write && x.storage_class == C_STAT && x.type == 0 && x.aux_count > 0 &&
        (kov_is_absolute_section(output_of(secs_[i])) || removed_from_list(output_, output_of(secs_[i]))))
      *skip = true;
    if (!*skip && info_->strip == KOV_STRIP_DEBUGGER && !must_write &&
        (x.section_number == COFF_N_DEBUG || (x.section_number == COFF_N_ABS && is_debugging_class(x.storage_class))))
      *skip = true;
    if (!*skip && (info_->strip == KOV_STRIP_SOME || info_->discard == KOV_DISCARD_L)) {
      char buffer[9];
      const char* name = symbol_name(input_, &x, buffer);
      if (name == nullptr) return false;
      if (!must_write &&
          ((info_->strip == KOV_STRIP_SOME && kov_hash_find(info_->keep_hash, name, false, false) == nullptr) ||
           (!*global && info_->discard == KOV_DISCARD_L && input_->target->is_local_label(input_, name))))
        *skip = true;
    }
    if (!*skip && !info_->traditional_format && is_tag_class(x.storage_class) && x.aux_count == 1)
      return merge_tag(i, x, skip, add);
    return true;
  }

  // A structure, union or enumeration tag whose elements equal those of a tag an earlier input wrote is not
  // written again: references to it use the earlier one.
  bool merge_tag(uint64_t i, const coff_internal_symbol& x, bool* skip, uint64_t* add) {
    char buffer[9];
    const char* name = symbol_name(input_, &x, buffer);
    if (name == nullptr) return false;
    // Names the compiler made up count as one.
    char lead = input_->target->leading_char;
    auto made_up = [](char c) { return c == '~' || c == '.' || c == '$'; };
    // Such names differ from file to file for one and the same type, so they all share the empty
    // key and are told apart by their elements alone.
    if (made_up(name[0]) || (lead != 0 && name[0] == lead && made_up(name[1]))) name = "";
    auto* entry = reinterpret_cast<coff_type_merge_entry*>(kov_hash_find(&s_->types->table, name, true, true));
    if (entry == nullptr) return false;

    coff_internal_aux_entry aux{};
    in_->aux_in(input_, input_entry(i + 1), x.type, x.storage_class, 0, x.aux_count, &aux);
    // The tag's aux entry gives the index just behind its last element, cut to the table. The
    // elements start at i + 2, after the tag and its one aux entry.
    uint64_t end = std::min<uint64_t>(aux.symbol.end_index, count_);
    std::vector<merge_element> elements;
    uint64_t k = i + 2;
    while (k < end) {
      // Decodes into syms_, so even if the tag is skipped, fix_aux_entries can still step over its
      // elements by their aux counts.
      coff_internal_symbol& e = read_symbol(k);
      char element_buffer[9];
      const char* element_name = symbol_name(input_, &e, element_buffer);
      if (element_name == nullptr) return false;
      // The name is copied into a string, because an inline one lives in a buffer that the next
      // round reuses.
      merge_element m{element_name, e.type, 0};
      if (e.aux_count >= 1 && e.type != 0 && e.storage_class != 102) {
        coff_internal_aux_entry element_aux{};
        in_->aux_in(input_, input_entry(k + 1), e.type, e.storage_class, 0, e.aux_count, &element_aux);
        // A tag defined later in this file is not followed.
        uint64_t tag = element_aux.symbol.tag_index;
        // Tags before i have been dealt with, so idx_ holds their output index, also when they
        // were merged into an earlier input's. Two files that refer to the same merged tag
        // therefore compare equal here. A tag that was not written counts as 0.
        if (tag > 0 && tag < i) m.tag_index = std::max<int64_t>(idx_[tag], 0);
      }
      elements.push_back(std::move(m));
      k += 1 + uint64_t{e.aux_count};
    }
    // A tag without elements is always written.
    if (elements.empty()) return true;

    coff_type_definition* same = nullptr;
    for (coff_type_definition* d = entry->definitions; d != nullptr && same == nullptr; d = d->next) {
      if (d->storage_class != x.storage_class) continue;
      coff_type_element* a = d->elements;
      size_t j = 0;
      for (; a != nullptr && j < elements.size(); a = a->next, ++j)
        if (std::strcmp(a->name, elements[j].name.c_str()) != 0 || a->type != elements[j].type ||
            a->tag_index != elements[j].tag_index)
          break;
      // Both lists must end together; a structure that merely begins like another is a different
      // type.
      if (a == nullptr && j == elements.size()) same = d;
    }
    // Only a definition from an earlier input, with an index below base_, is shared. idx_[i] then
    // names that tag, so later references in this file go to it, and *add covers the tag, its aux
    // entry and all its elements.
    if (same != nullptr && same->index < static_cast<int64_t>(base_)) {
      idx_[i] = same->index;
      *add = k - i;
      *skip = true;
      return true;
    }
    return remember_definition(entry, x.storage_class, elements);
  }

  bool remember_definition(coff_type_merge_entry* entry, uint8_t storage_class,
                           const std::vector<merge_element>& elements) {
    kov_hash_table* table = &s_->types->table;
    auto* d = static_cast<coff_type_definition*>(kov_hash_pool_alloc(table, sizeof(coff_type_definition)));
    if (d == nullptr) return false;
    d->storage_class = storage_class;
    // The tag itself is written right after this returns, so output_index_ is the index it will
    // get. Nothing may be written between the two.
    d->index = output_index_;
    d->elements = nullptr;
    coff_type_element** tail = &d->elements;
    // Names and elements are copied into the type table's pool, since the input's strings may be
    // released while later inputs still compare against them.
    for (const merge_element& m : elements) {
      auto* e = static_cast<coff_type_element*>(kov_hash_pool_alloc(table, sizeof(coff_type_element)));
      auto* name = static_cast<char*>(kov_hash_pool_alloc(table, m.name.size() + 1));
      if (e == nullptr || name == nullptr) return false;
      std::memcpy(name, m.name.c_str(), m.name.size() + 1);
      *e = {nullptr, name, m.type, m.tag_index};
      *tail = e;
      tail = &e->next;
    }
    d->next = entry->definitions;
    entry->definitions = d;
    return true;
  }

  bool write_symbol(uint64_t i, coff_internal_symbol& x, bool global, uint64_t add) {
    // The offset refers to the input's string table, so the name is looked up there and entered
    // into the link's own, which gives it a new offset.
    if (x.name_in_strings() && x.name_offset != 0) {
      char buffer[9];
      const char* name = symbol_name(input_, &x, buffer);
      if (name == nullptr) return false;
      int64_t at = kov_strtab_add(s_->strings, name, !info_->traditional_format, !info_->keep_memory);
      if (at < 0) return false;
      x.name_offset = STRING_SIZE_SIZE + at;
    }
    if (!place_value(i, x)) return false;
    if (info_->task_link && is_external(input_, x.storage_class)) x.storage_class = C_STAT;
    out_->symbol_out(output_, &x, output_slot(output_index_));
    idx_[i] = output_index_;
    if (global) {
      // Reached for a function, the one kind of global written among the locals. Recording its
      // index in the link entry tells the global pass that it is done, and gives relocations the
      // number they need.
      coff_link_entry* h = hash(i);
      if (h == nullptr) {
        // Only a link whose adding of symbols failed earlier gets here.
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      h->output_index = static_cast<int32_t>(output_index_);
    }
    // Leaves room for the aux entries, which fix_aux_entries fills in once every index is known.
    output_index_ += static_cast<int64_t>(add);
    return true;
  }

  // Where the symbol lies in the output; a file-name symbol joins the chain of file names.
  bool place_value(uint64_t i, coff_internal_symbol& x) {
    if (keeps_value(x.storage_class)) return true;
    if (x.storage_class == C_FILE) return chain_file_name(x);
    // In a PE input ".lf" and ".ef" keep their values; only their section number moves.
    if (x.storage_class == C_FCN && data_->is_pe != 0 && !is_bf_symbol(x) && x.section_number > 0) {
      x.section_number = output_section_number(secs_[i]);
      return true;
    }
    if (x.section_number > 0) {
      kov_section* s = secs_[i];
      x.section_number = output_section_number(s);
      // From a non-PE input to a non-PE output, value 0x1010 in a section at 0x1000, placed 0x40
      // into an output section at 0x400000, becomes 0x1010 + 0x40 - 0x1000 + 0x400000 = 0x400050.
      // PE on either side leaves out that side's address, because its values are offsets.
      x.value += s->output_offset;
      if (data_->is_pe == 0) x.value -= s->vma;
      if (coff_data(output_)->is_pe == 0) x.value += output_of(s)->vma;
    }
    return true;
  }

  bool chain_file_name(const coff_internal_symbol& x) {
    // The previous file symbol learns this one's index. It is patched in the buffer if this input
    // wrote it and in the file if an earlier one did. When flush_symbols guessed the index
    // rightly, the value already matches and nothing is written.
    if (s_->last_file_index != -1 && s_->last_file.value != static_cast<uint64_t>(output_index_)) {
      s_->last_file.value = static_cast<uint64_t>(output_index_);
      if (s_->last_file_index >= static_cast<int64_t>(base_)) {
        out_->symbol_out(output_, &s_->last_file, output_slot(s_->last_file_index));
      } else {
        uint8_t ext[COFF_BIGOBJ_SYMBOL_SIZE] = {};
        out_->symbol_out(output_, &s_->last_file, ext);
        if (!write_at(output_, s_->symbol_table_pos + uint64_t(s_->last_file_index) * out_->symbol_size, ext,
                      out_->symbol_size))
          return false;
      }
    }
    s_->last_file_index = output_index_;
    s_->last_file = x;
    return true;
  }

  // The first output index at or after each input index, for end indices that name a symbol not written.
  int64_t next_written(uint64_t index) {
    // Built on first use by walking backwards, so each index takes its own output index or that of
    // its successor. If only inputs 0 and 4 were written, as 10 and 11, then index 2 gives 11. It
    // needs the finished idx_, so it may not be called before all symbols are placed. Behind the
    // last written symbol it gives output_index_.
    if (next_written_.empty()) {
      next_written_.assign(count_ + 1, -1);
      for (uint64_t k = count_; k-- > 0;)
        next_written_[k] = written_here(idx_[k]) ? idx_[k] : next_written_[k + 1];
    }
    int64_t n = next_written_[index];
    return n >= 0 ? n : output_index_;
  }

  // The aux entries go out after all symbols are placed: their references to other symbols take output indices.
  bool fix_aux_entries() {
    for (uint64_t i = 0; i < count_;) {
      const coff_internal_symbol& x = syms_[i];
      uint64_t add = 1 + uint64_t{x.aux_count};
      coff_link_entry* h_slot = hash(i);
      bool here = written_here(idx_[i]);
      // Two kinds of symbol have aux entries to fix: those in the buffer, and globals still to
      // come whose aux entries were taken from this file. A global described by another file is
      // left for that file, and a merged tag, whose index is 0 or more but not here, has its
      // entries written already.
      if (!here && (h_slot == nullptr || h_slot->aux_file != input_ || idx_[i] >= 0)) {
        i += add;
        continue;
      }
      // A global still to be written keeps its aux entries in its link entry.
      coff_link_entry* h = here ? nullptr : h_slot;
      if (h != nullptr && !(x.aux_count == 0 || h->aux_count == 0 || h->aux_count == x.aux_count))
        kov_assertion_failed("cofflink", __LINE__);
      for (unsigned j = 0; j < x.aux_count; ++j) {
        coff_internal_aux_entry local{};
        coff_internal_aux_entry* a =
            h != nullptr && h->aux_entries != nullptr && h->aux_count > j ? &h->aux_entries[j] : &local;
        *a = {};
        // Reads the entry afresh from the input, so the indices being translated are input indices
        // even for a global whose entry was decoded once when symbols were added.
        in_->aux_in(input_, input_entry(i + 1 + j), x.type, x.storage_class, j, x.aux_count, a);
        if (!fix_aux_entry(i, j, x, h, a)) return false;
        // Aux entries of a pending global are not written here; write_global takes them from the
        // link entry, with the indices translated below.
        if (h == nullptr) out_->aux_out(output_, a, x.type, x.storage_class, j, x.aux_count, output_slot(idx_[i] + 1 + j));
      }
      i += add;
    }
    return true;
  }

  bool fix_aux_entry(uint64_t i, unsigned j, const coff_internal_symbol& x, coff_link_entry* h,
                     coff_internal_aux_entry* a) {
    if (x.storage_class == C_FILE) {
      if (a->file_name_inline() || a->file.offset == 0) return true;
      if (a->file.offset < STRING_SIZE_SIZE) kov_assertion_failed("cofflink", __LINE__);
      const char* strings = coff_read_strings(input_);
      if (strings == nullptr) return false;
      // An offset past the input's string table is replaced by a marker name, so a damaged
      // debugging name does not stop the link.
      const char* name = a->file.offset >= data_->string_table_size ? "<corrupt>" : strings + a->file.offset;
      int64_t at = kov_strtab_add(s_->strings, name, !info_->traditional_format, !info_->keep_memory);
      if (at < 0) return false;
      a->file.offset = static_cast<uint32_t>(STRING_SIZE_SIZE + at);
      return true;
    }
    // Section aux entries hold sizes and counts, not symbol indices. A PE weak external keeps its
    // input index as well, because weak_external_value looks its default up in the input's own
    // table.
    if ((x.storage_class == C_STAT && x.type == 0) || x.storage_class == C_NT_WEAK) return true;
    if (coff_is_function_type(x.type) || is_tag_class(x.storage_class) || x.storage_class == C_BLOCK ||
        x.storage_class == C_FCN) {
      uint64_t end = a->symbol.end_index;
      // The end index names the symbol after the function, block or tag. If that one was not
      // written, the next one that was takes its place, so a reader that skips to it still lands
      // on a symbol.
      if (end > 0 && end < count_) a->symbol.end_index = static_cast<uint32_t>(next_written(end));
    }
    uint64_t tag = a->symbol.tag_index;
    if (tag > 0 && tag < count_) a->symbol.tag_index = idx_[tag] < 0 ? 0 : static_cast<uint32_t>(idx_[tag]);
    // The ".bf" symbols are chained through their end indices, across inputs.
    if (j == 0 && h == nullptr && x.storage_class == C_FCN && is_bf_symbol(x)) {
      // last_bf_index is the index of the aux entry, one above its symbol. If one ".bf" is at 7
      // and the next at 30, the aux entry at 8 gets the end index 30, in the buffer or, if an
      // earlier input wrote it, in the file.
      if (s_->last_bf_index != -1) {
        s_->last_bf.symbol.end_index = static_cast<uint32_t>(idx_[i]);
        if (written_here(s_->last_bf_index)) {
          out_->aux_out(output_, &s_->last_bf, x.type, x.storage_class, 0, x.aux_count, output_slot(s_->last_bf_index));
        } else {
          uint8_t ext[COFF_BIGOBJ_SYMBOL_SIZE] = {};
          out_->aux_out(output_, &s_->last_bf, x.type, x.storage_class, 0, x.aux_count, ext);
          if (!write_at(output_, s_->symbol_table_pos + uint64_t(s_->last_bf_index) * out_->symbol_size, ext,
                        out_->symbol_size))
            return false;
        }
      }
      // An end index that is already set needs no link from a later ".bf", so the chain is not
      // carried on from here. With 0 the entry is kept until the next ".bf" is found.
      if (a->symbol.end_index != 0) {
        s_->last_bf_index = -1;
      } else {
        s_->last_bf = *a;
        s_->last_bf_index = idx_[i] + 1;
      }
    }
    return true;
  }

  bool copy_line_numbers() {
    if (info_->strip != KOV_STRIP_NONE && info_->strip != KOV_STRIP_SOME) return true;
    uint32_t linesz = in_->line_size;
    for (kov_section* o = input_->first_section; o != nullptr; o = o->next) {
      kov_section* out = output_of(o);
      if (o->line_count == 0 || !o->linker_mark || (out->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
      coff_section_room* room = coff_room_of(s_, out);
      if (o->line_count > s_->line_capacity || room == nullptr ||
          uint64_t{out->line_count} + o->line_count > room->line_room || o->line_file_pos < 0) {
        kov_assertion_failed("cofflink", __LINE__);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      uint64_t bytes = uint64_t{o->line_count} * linesz;
      if (!coff_bytes_in_file(input_, static_cast<uint64_t>(o->line_file_pos), bytes) ||
          kov_io_seek(input_, o->line_file_pos, SEEK_SET) != 0 ||
          kov_io_read(s_->line_numbers, bytes, input_) != static_cast<int64_t>(bytes))
        return false;
      // The distance from an input address to its output address. With the input section at 0x100,
      // placed 0x200 into an output section at 0x1000, it is 0x1100, and address 0x110 becomes
      // 0x1210. A negative distance works too, because unsigned arithmetic wraps.
      uint64_t offset = out->vma + o->output_offset - o->vma;
      uint64_t kept = 0;
      bool skipping = false;
      for (uint64_t k = 0; k < o->line_count; ++k) {
        coff_internal_line_number line{};
        in_->line_in(input_, s_->line_numbers + k * linesz, &line);
        if (line.line != 0) {
          line.address += offset;
        } else if (line.address < count_) {
          int64_t index = idx_[line.address];
          if (index < 0) {
            // The lines of a stripped function go with it: read back without their symbol they would mislead.
            skipping = true;
          } else {
            // The position counts what earlier inputs wrote plus what this section has kept so
            // far: with the table at 0x800, 10 lines written, 2 kept and 6 bytes each, it is 0x800
            // + 72 = 0x848.
            point_function_at_lines(index, out->line_file_pos + (uint64_t{out->line_count} + kept) * linesz);
            skipping = false;
          }
          line.address = static_cast<uint64_t>(index);
        }
        if (!skipping) {
          // Compacts in place: kept never passes k, and both formats use the same entry size, so
          // an entry is overwritten only after it has been read.
          out_->line_out(output_, &line, s_->line_numbers + kept * linesz);
          ++kept;
        }
      }
      if (!write_at(output_, out->line_file_pos + uint64_t{out->line_count} * linesz, s_->line_numbers, kept * linesz))
        return false;
      // Grows by the lines kept, not by the lines read. The counted room is therefore an upper
      // bound, and the next input's lines follow without a gap.
      out->line_count += static_cast<uint32_t>(kept);
    }
    return true;
  }

  // A function's first aux entry holds the file position of its line numbers.
  void point_function_at_lines(int64_t index, uint64_t position) {
    // Both the symbol and its aux entry must still be in the buffer, because both are decoded from
    // there. The aux entry went out in fix_aux_entries, so it is read back, changed in one field
    // and encoded again.
    if (!written_here(index) || !written_here(index + 1)) return;
    coff_internal_symbol is{};
    out_->symbol_in(output_, output_slot(index), &is);
    if ((!coff_is_function_type(is.type) && is.storage_class != C_BLOCK) || is.aux_count < 1) return;
    coff_internal_aux_entry a{};
    out_->aux_in(output_, output_slot(index + 1), is.type, is.storage_class, 0, is.aux_count, &a);
    a.symbol.line_pointer = position;
    out_->aux_out(output_, &a, is.type, is.storage_class, 0, is.aux_count, output_slot(index + 1));
  }

  bool flush_symbols() {
    // The next file-name symbol is most likely the first one of the next input.
    if (s_->last_file_index != -1 && written_here(s_->last_file_index)) {
      // Guesses that the next input opens with a file-name symbol. chain_file_name and
      // close_file_symbol_chain compare the value with the true index and write the symbol again
      // only if the guess was wrong.
      s_->last_file.value = static_cast<uint64_t>(output_index_);
      out_->symbol_out(output_, &s_->last_file, output_slot(s_->last_file_index));
    }
    uint64_t n = static_cast<uint64_t>(output_index_) - base_;
    if (n == 0) return true;
    // The whole input's symbols go out in one write. The output's count moves only after it
    // succeeds, and the next input takes that count as its base_.
    if (!write_at(output_, s_->symbol_table_pos + base_ * out_->symbol_size, s_->output_symbols, n * out_->symbol_size))
      return false;
    coff_file_data* out = coff_data(output_);
    if (out->raw_symbol_count + n != static_cast<uint64_t>(output_index_)) kov_assertion_failed("cofflink", __LINE__);
    out->raw_symbol_count = static_cast<uint32_t>(output_index_);
    return true;
  }

  // A relocation names a symbol of this input by its index, which must lie inside the input's table.
  bool symbol_index_ok(const coff_internal_reloc& r) {
    // -1 is allowed and means a relocation without a symbol. Anything else outside the table would
    // index past hashes_, idx_ and syms_.
    if (r.symbol_index == -1 || (r.symbol_index >= 0 && static_cast<uint64_t>(r.symbol_index) < count_)) return true;
    kov_report_error("%pB: illegal symbol index %ld in relocs", input_, static_cast<long>(r.symbol_index));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }

  void report_discarded_definitions(kov_section* o, const coff_internal_reloc* relocs) {
    if (info_->callbacks == nullptr || info_->callbacks->report_message == nullptr) return;
    for (uint32_t k = 0; k < o->reloc_count; ++k) {
      int32_t index = relocs[k].symbol_index;
      if (index < 0 || static_cast<uint64_t>(index) >= count_) continue;
      coff_link_entry* h = hash(static_cast<uint64_t>(index));
      if (h == nullptr) continue;
      // The symbol may be an alias, so the definition is looked up through its links. Null, the
      // answer for an endless chain, is skipped like an undefined symbol.
      kov_link_symbol_entry* e = follow_links(&h->root);
      if (e == nullptr || !is_defined(e) || e->u.defined.section == nullptr) continue;
      kov_section* ps = e->u.defined.section;
      if ((ps->flags & KOV_SEC_EXCLUDE) != 0)
        info_->callbacks->report_message(
            "%X`%s' referenced in section `%pA' of %pB: defined in discarded section `%pA' of %pB\n", e->root.key, o,
            input_, ps, ps->owner);
    }
  }

  // Relocatable output keeps the relocations: at their output addresses, against output symbol indices.
  bool keep_relocations(kov_section* o, coff_internal_reloc* relocs, coff_section_room* room) {
    kov_section* out = output_of(o);
    uint64_t offset = out->vma + o->output_offset - o->vma;
    // pending runs parallel to the output's relocations, and this section's part starts at the
    // current fill level. The level is raised only at the end, once every relocation has been
    // translated.
    coff_link_entry** pending = room->pending + out->reloc_count;
    for (uint32_t k = 0; k < o->reloc_count; ++k) {
      coff_internal_reloc& r = relocs[k];
      pending[k] = nullptr;
      const kov_howto* howto = coff_howto_row(input_, r.type);
      // Checked against the input address, before the offset is added. A type without a howto row
      // has no known field size, so there is nothing to check.
      if (howto != nullptr && !kov_reloc_offset_within_section(howto, input_, o, r.address - o->vma)) {
        kov_report_error("%pB: bad reloc address %#llx in section `%pA'", input_,
                         static_cast<unsigned long long>(r.address), o);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      r.address += offset;
      if (r.symbol_index == -1) continue;
      if (!symbol_index_ok(r)) return false;
      // A backend may settle a relocation's index itself; one it reports as adjusted skips the
      // general rules below.
      if (out_->adjust_symbol_index != nullptr) {
        bool adjusted = false;
        if (!out_->adjust_symbol_index(output_, info_, input_, o, &r, &adjusted)) return false;
        if (adjusted) continue;
      }
      coff_link_entry* h = hash(static_cast<uint64_t>(r.symbol_index));
      if (h != nullptr) {
        // A global that already has an index can be named at once. One that does not is noted in
        // pending and marked as wanted, so that the global pass writes it and
        // write_output_relocations fills in the number.
        if (h->output_index >= 0) {
          r.symbol_index = h->output_index;
        } else {
          pending[k] = h;
          h->output_index = COFF_INDEX_WANTED;
        }
        continue;
      }
      int64_t index = idx_[r.symbol_index];
      if (index != -1) {
        r.symbol_index = static_cast<int32_t>(index);
        continue;
      }
      char buffer[9];
      const char* name = symbol_name(input_, &syms_[r.symbol_index], buffer);
      if (name == nullptr) return false;
      if (info_->callbacks != nullptr && info_->callbacks->on_unattached_reloc != nullptr)
        info_->callbacks->on_unattached_reloc(info_, name, input_, o, r.address);
    }
    out->reloc_count += o->reloc_count;
    return true;
  }

  bool relocate_and_write_section(kov_section* o) {
    kov_section* out = output_of(o);
    if (kov_is_absolute_section(out) || kov_is_undefined_section(out)) return true;
    uint64_t need = std::max(o->raw_size, o->size);
    uint8_t* own = nullptr;
    uint8_t* contents = s_->contents;
    // The shared buffer was sized by contents_to_read, which leaves some sections out. A section
    // that needs more gets a buffer of its own, checked against its file first and freed by the
    // guard below on every way out.
    if (need > s_->contents_capacity) {
      if (o->compress_status == KOV_COMPRESS_STATUS_NONE && !kov_section_size_within_file(input_, o, need))
        return false;
      own = contents = heap_array<uint8_t>(need);
      if (own == nullptr) return false;
    }
    struct freer {
      uint8_t* p;
      ~freer() { std::free(p); }
    } own_contents{own};
    // A section of size 0 reads nothing, and its contents pointer may be null. It comes this far
    // only because it carries the relocation flag.
    if (need != 0 && !kov_get_full_section_contents(input_, o, &contents)) return false;

    if ((o->flags & KOV_SEC_RELOC) != 0 && o->reloc_count != 0) {
      coff_section_room* room = nullptr;
      coff_internal_reloc* target = nullptr;
      if (relocatable_) {
        room = coff_room_of(s_, out);
        if (room == nullptr || room->relocs == nullptr || uint64_t{out->reloc_count} + o->reloc_count > room->reloc_room) {
          kov_assertion_failed("cofflink", __LINE__);
          kov_set_error(KOV_ERR_BAD_VALUE);
          return false;
        }
        // For relocatable output the relocations are loaded into the output section's room, so
        // keep_relocations edits them where write_output_relocations will pick them up.
        target = room->relocs + out->reloc_count;
      } else if (o->reloc_count <= s_->reloc_capacity) {
        target = s_->internal_relocs;
      }
      uint8_t* external = o->reloc_count <= s_->reloc_capacity ? s_->external_relocs : nullptr;
      coff_internal_reloc* relocs = coff_load_internal_relocs(input_, o, false, external, relocatable_, target);
      if (relocs == nullptr) return false;
      struct reloc_freer {
        coff_internal_reloc* p;
        // Frees only an array that the loader made for this call; the shared buffer, the output's
        // room and the section's cached array each have another owner.
        ~reloc_freer() { std::free(p); }
      } own_relocs{relocs != target && (coff_extra(o) == nullptr || relocs != coff_extra(o)->relocs) ? relocs : nullptr};
      report_discarded_definitions(o, relocs);
      if (!in_->relocate_section(output_, info_, input_, o, contents, relocs, syms_, secs_)) return false;
      // Must follow relocate_section, which still needs the input addresses and input symbol
      // indices that this step replaces.
      if (relocatable_ && !keep_relocations(o, relocs, room)) return false;
    }

    coff_section_extra* extra = coff_extra(o);
    coff_link_table* table = coff_link_table_of(info_);
    // Merged stabs no longer match the input section byte for byte, so they are written by the
    // code that merged them and not copied.
    if (extra != nullptr && extra->stabs != nullptr && table != nullptr)
      return kov_stabs_write_section(output_, &table->stabs, o, extra->stabs, contents);
    return kov_write_section_contents(output_, out, contents, o->output_offset * kov_octets_per_unit(output_, out),
                                      o->size);
  }

  bool relocate_and_write_sections() {
    for (kov_section* o = input_->first_section; o != nullptr; o = o->next) {
      if (!o->linker_mark || (o->flags & KOV_SEC_LINKER_CREATED) != 0) continue;
      if ((o->flags & KOV_SEC_HAS_CONTENTS) == 0 || (o->size == 0 && (o->flags & KOV_SEC_RELOC) == 0)) {
        // Relocations with no bytes to apply them to mean a damaged input. Without relocations, an
        // uninitialised or empty section has nothing to write and is passed over.
        if ((o->flags & KOV_SEC_RELOC) != 0 && o->reloc_count != 0) {
          kov_report_error("%pB: relocs in section `%pA', but it has no contents", input_, o);
          kov_set_error(KOV_ERR_NO_CONTENTS);
          return false;
        }
        continue;
      }
      if (!relocate_and_write_section(o)) return false;
    }
    return true;
  }

  coff_final_link_state* s_;
  kov_file* input_;
  kov_file* output_;
  kov_link_info* info_;
  coff_backend_hooks* in_;
  coff_backend_hooks* out_;
  coff_file_data* data_;
  uint64_t count_ = 0;
  uint64_t base_ = 0;
  int64_t output_index_ = 0;
  bool relocatable_ = false;
  bool marking_ = false;
  coff_internal_symbol* syms_ = nullptr;
  kov_section** secs_ = nullptr;
  int64_t* idx_ = nullptr;
  coff_link_entry** hashes_ = nullptr;
  // Empty until next_written is first asked; an input whose aux entries carry no end index never
  // pays for it.
  std::vector<int64_t> next_written_;
};

}  // namespace

bool _kov_coff_link_input_kov(coff_final_link_state* state, kov_file* input) {
  input_linker linker(state, input);
  return linker.run();
}

// ---------------------------------------------------------------------------------------------------------------
// The generic relocate-section routine

namespace {

// The address a defined entry stands for in the output.
uint64_t defined_address(const kov_link_symbol_entry& entry) {
  kov_section* s = entry.u.defined.section;
  // The offset is taken within the output section, so the value follows the input section to
  // wherever it was placed: output address 0x401000, offset 0x20 and value 4 give 0x401024.
  return coff_output_section_of(s)->vma + s->output_offset + entry.u.defined.value;
}

// A PE weak external names its default in its aux entry: the default's address when it is defined, else 0.
uint64_t weak_external_value(const coff_link_entry* entry) {
  if (entry->storage_class != C_NT_WEAK || entry->aux_count != 1 || entry->aux_file == nullptr ||
      entry->aux_entries == nullptr || !coff_is_coff_file(entry->aux_file) || entry->aux_file->format_data == nullptr)
    return 0;
  const coff_file_data* data = coff_data(entry->aux_file);
  // The index is the one the input file used, so it is looked up in that file's link_entries. It
  // comes from the file and is checked against the symbol count first. A local default has a null
  // entry there and gives 0.
  uint32_t index = entry->aux_entries[0].symbol.tag_index;
  if (data->link_entries == nullptr || index >= data->raw_symbol_count) return 0;
  const auto* fallback = static_cast<coff_link_entry*>(data->link_entries[index]);
  if (fallback == nullptr || !is_defined(&fallback->root)) return 0;
  return defined_address(fallback->root);
}

// An undefined PE weak external reached through a 32-bit PC-relative field of a call overflows by design: it is
// left at 0.
bool is_unresolved_weak_call(kov_file* output, kov_file* input, uint64_t value, int64_t addend,
                             coff_internal_symbol* symbol) {
  if (value != 0 || addend != -4 || symbol == nullptr || symbol->storage_class != C_NT_WEAK) return false;
  coff_backend_hooks* r = coff_hooks(output);
  if (r->classify_symbol == nullptr) return false;
  // The hook gets a copy, because the caller's symbol is needed unchanged afterwards. Messages are
  // silenced for the length of the call, and the earlier handler is put back on the only path out.
  coff_internal_symbol copy = *symbol;
  kov_error_handler_fn previous = kov_replace_error_handler(coff_silent_error_handler);
  coff_symbol_kind kind = r->classify_symbol(input, &copy);
  kov_replace_error_handler(previous);
  return kind == COFF_KIND_UNDEFINED;
}

// The place of a relocation that the image needs a base relocation for, written to the link's base-relocation
// file.
bool record_base_relocation(kov_file* output, kov_link_info* info, kov_section* section, const kov_howto* howto,
                            const coff_internal_reloc* reloc) {
  if (info->base_reloc_file == nullptr || !coff_is_coff_file(output) || output->format_data == nullptr ||
      coff_data(output)->is_pe == 0)
    return true;
  pe_file_data* pe = pe_data(output);
  // The backend decides by howto whether a field holds an address that changes when the image is
  // loaded elsewhere; a PC-relative distance, for example, does not.
  if (pe->base_reloc_test == nullptr || !pe->base_reloc_test(howto)) return true;
  // The place is relative to the image: output section 0x401000, offset 0x20, field at 8 in a
  // section at 0 and image base 0x400000 give 0x1028. It is written as a raw 64-bit number in the
  // host's byte order.
  uint64_t place = coff_output_section_of(section)->vma + section->output_offset + reloc->address - section->vma -
                   pe->pe_header.image_base;
  if (std::fwrite(&place, sizeof place, 1, info->base_reloc_file) != 1) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return false;
  }
  return true;
}

bool bad_reloc_address(kov_file* input, kov_section* section, const coff_internal_reloc* reloc) {
  kov_report_error("%pB: bad reloc address %#llx in section `%pA'", input,
                   static_cast<unsigned long long>(reloc->address), section);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

bool common_without_entry(kov_file* input, kov_section* section, const coff_internal_symbol* symbol) {
  char buffer[9];
  const char* name = coff_symbol_name_of(input, symbol, buffer);
  kov_report_error("%pB: reloc in section `%pA' against common symbol `%s', which is not external", input, section,
                   name != nullptr ? name : "<corrupt>");
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

}  // namespace

// Applies each relocation of one section to its contents in memory. For each it finds the symbol
// or link entry, works out the addend and the target's output address, and patches the field.
// Undefined symbols and overflows are reported through callbacks and the loop goes on; a damaged
// relocation makes it return false.
bool _kov_coff_generic_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                                        uint8_t* contents, coff_internal_reloc* relocs,
                                        coff_internal_symbol* symbols, kov_section** sections) {
  coff_file_data* data = coff_data(input);
  auto** entries = reinterpret_cast<coff_link_entry**>(data->link_entries);
  bool relocatable = info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE;
  bool input_is_pe = data->is_pe != 0;
  for (uint32_t i = 0; i < section->reloc_count; ++i) {
    coff_internal_reloc* reloc = &relocs[i];
    int64_t index = reloc->symbol_index;
    coff_link_entry* entry = nullptr;
    coff_internal_symbol* symbol = nullptr;
    int64_t addend = 0;
    if (index != -1) {
      // The index comes from the file and is used on three arrays below, so it is checked here
      // first. -1 means no symbol: entry and symbol stay null, and the target address is 0.
      if (index < -1 || index >= static_cast<int64_t>(data->raw_symbol_count)) {
        kov_report_error("%pB: illegal symbol index %ld in relocs", input, static_cast<long>(index));
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      entry = entries != nullptr ? entries[index] : nullptr;
      symbol = &symbols[index];
      // COFF keeps the addend in the contents, biased by a defined symbol's value.
      if (symbol->section_number != 0) addend = -static_cast<int64_t>(symbol->value);
      // A symbol without a section but with a value is a common, which only an external symbol can be: the link
      // has no place for one that is not.
      if (symbol->section_number == 0 && symbol->value != 0 && entry == nullptr)
        return common_without_entry(input, section, symbol);
    }

    // The hook receives the addend's address and may change it for its machine, so the value is
    // not final before this call.
    const kov_howto* howto = coff_hooks(input)->howto_for_type(input, section, reloc, entry ? &entry->root : nullptr,
                                                               symbol, &addend);
    if (howto == nullptr) return false;
    // A field that does not lie inside its section is a damaged input, whatever would be done to it.
    if (!kov_reloc_offset_within_section(howto, input, section, reloc->address - section->vma))
      return bad_reloc_address(input, section, reloc);
    if (howto->pc_relative && howto->pc_relative_offset) {
      if (relocatable) continue;
      // For these fields the contents do not include the symbol's value, so the subtraction made
      // above is undone. In a relocatable link they need no change at all and are skipped.
      if (symbol != nullptr && symbol->section_number != 0) addend += static_cast<int64_t>(symbol->value);
    }

    uint64_t value = 0;
    kov_section* target = nullptr;
    bool absolute_value = false;  // a value that stays what it is wherever the image is loaded
    if (entry == nullptr) {
      if (symbol != nullptr) {
        target = sections[index];
        // A local symbol in the absolute section, or one without a section, does not move in the
        // link, so its field is already right.
        if (target == nullptr || kov_is_absolute_section(target)) continue;
        value = coff_output_section_of(target)->vma + target->output_offset + symbol->value;
        // Outside PE the symbol's value is an address that includes the input section's own, which
        // must not be counted twice.
        if (!input_is_pe) value -= target->vma;
      }
    } else if (is_defined(&entry->root)) {
      value = defined_address(entry->root);
      if (!kov_is_absolute_section(entry->root.u.defined.section)) target = entry->root.u.defined.section;
      else absolute_value = true;
    } else if (entry->root.state == LINK_SYM_UNDEFINED_WEAK) {
      value = weak_external_value(entry);
    } else if (!relocatable) {
      if (info->callbacks != nullptr && info->callbacks->on_undefined_symbol != nullptr)
        info->callbacks->on_undefined_symbol(info, entry->root.root.key, input, section,
                                             reloc->address - section->vma, true);
      // The undefined symbol has been reported. The section's own output address stands in for it,
      // so the loop can go on and report further problems in the same link.
      value = coff_output_section_of(section)->vma;
    }

    // A relocation against a section the link dropped leaves its field cleared.
    if (target != nullptr && kov_is_discarded_section(target)) {
      // Done before the base relocation is recorded, so the loader is not told to adjust a field
      // that was cleared.
      if (kov_reloc_clear_field(howto, input, section, contents, reloc->address - section->vma) != RELOC_STATUS_OK)
        return bad_reloc_address(input, section, reloc);
      continue;
    }
    // The loader moves addresses in the image, not absolute values.
    if (index != -1 && !absolute_value && !record_base_relocation(output, info, section, howto, reloc)) return false;

    kov_reloc_status status = kov_link_apply_relocation(howto, input, section, contents,
                                                        reloc->address - section->vma, value,
                                                        static_cast<uint64_t>(addend));
    switch (status) {
      case RELOC_STATUS_OK: break;
      case RELOC_STATUS_OUT_OF_RANGE: return bad_reloc_address(input, section, reloc);
      case RELOC_STATUS_OVERFLOW: {
        // An overflow is passed over when it comes from an unresolved weak external: value 0 and
        // addend -4 are the marks of a call to a default that does not exist.
        if (is_unresolved_weak_call(output, input, value, addend, symbol)) break;
        const char* name = "*ABS*";
        char buffer[9];
        if (entry != nullptr) {
          // With a link entry the callback is given the entry itself and takes the name from
          // there; a name is passed only for a local symbol, and "*ABS*" for a relocation without
          // one.
          name = nullptr;
        } else if (symbol != nullptr) {
          name = coff_symbol_name_of(input, symbol, buffer);
          if (name == nullptr) return false;
        }
        if (info->callbacks != nullptr && info->callbacks->on_reloc_overflow != nullptr)
          info->callbacks->on_reloc_overflow(info, entry != nullptr ? &entry->root : nullptr, name, howto->name, 0,
                                             input, section, reloc->address - section->vma);
        break;
      }
      default: kov_internal_abort("cofflink", __LINE__, "_kov_coff_generic_relocate_section");
    }
  }
  return true;
}

bool coff_pe_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                              uint8_t* contents, coff_internal_reloc* relocs, coff_internal_symbol* symbols,
                              kov_section** sections) {
  // A relocatable link keeps the relocations for the final one.
  if (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE) return true;
  // In a final link the PE families need nothing beyond the generic routine. Their differences
  // come in through the input's hooks and the is_pe tests made there.
  return _kov_coff_generic_relocate_section(output, info, input, section, contents, relocs, symbols, sections);
}
