// Archive members pulled into an ELF link by the symbols they define, versioned map look-ups, as-needed notices and
// the stack-size symbol.
#include "kov/elflink.h"

#include "kov/plugin.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Resolves one archive map name to its entry in the link's hash table. An ELF target whose backend
// supplies archive_member_symbol_lookup decides by its own rules; other archives, and those with
// no target at all, get the versioned look-up. The result has three meanings: an entry, null for a
// name the link does not know, or ELF_ARCHIVE_LOOKUP_FAILED, which the caller must test for before
// it reads the entry.
kov_link_symbol_entry* lookup_map_name(kov_file* archive, kov_link_info* info, const char* name) {
  const kov_target_vector* v = archive->target;
  if (v != nullptr && v->flavour == KOV_FLAVOUR_ELF && v->backend_data != nullptr) {
    const auto* hooks = static_cast<const elf_backend_hooks*>(v->backend_data);
    if (hooks->archive_member_symbol_lookup != nullptr) return hooks->archive_member_symbol_lookup(archive, info, name);
  }
  return elf_archive_symbol_lookup_versioned(archive, info, name);
}

// Whether the map entry's member must be pulled: it may define what the entry names.
enum class need { no, yes, settled };

// Decides from the current state of the entry, so the answer can change from pass to pass: no
// leaves the map entry open for a later pass, settled closes it for good.
need member_needed(kov_file* archive, kov_link_info* info, const kov_ar_map_entry& entry,
                   kov_link_symbol_entry* e) {
  switch (e->state) {
    case LINK_SYM_UNDEFINED:
      // The definition of an earlier member went with its discarded section: a member cannot bring it back.
      if (elf_link_table_of(info) != nullptr && elf_entry(e)->symbol_index == ELF_SYMBOL_INDEX_DISCARDED)
        return need::no;
      return need::yes;
    case LINK_SYM_COMMON:
      // A common is satisfied by a member only when the member really defines the data.
      return elf_archive_member_defines_symbol(archive, &entry) ? need::yes : need::no;
    // A weak reference pulls nothing, yet it is not settled: a member loaded later may turn it
    // into a strong reference, which a later pass must then see.
    case LINK_SYM_UNDEFINED_WEAK: return need::no;
    default: return need::settled;
  }
}

}  // namespace

// Walks the archive map, loads each member that the link needs at that moment, and repeats while
// loading adds undefined symbols. False means a failure; an archive that contributes nothing still
// gives true.
bool elf_link_add_archive_members(kov_file* archive, kov_link_info* info) {
  if (!archive->has_armap) {
    // An empty archive needs no map; one with members cannot be searched without it.
    if (kov_archive_next_member(archive, nullptr) == nullptr && kov_last_error() == KOV_ERR_NO_MORE_MEMBERS)
      return true;
    kov_set_error(KOV_ERR_NO_INDEX);
    return false;
  }
  const kov_ar_data* data = kov_archive_data(archive);
  if (data == nullptr || data->map_count == 0) return true;
  if (data->map == nullptr) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  const kov_ar_map_entry* map = data->map;
  // One flag per map entry, set once neither this pass nor a later one has to look at the entry
  // again.
  std::vector<uint8_t> included;
  try {
    included.assign(data->map_count, 0);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }

  // A pass can leave new undefined symbols that members passed earlier define: passes repeat until none appears.
  for (bool again = true; again;) {
    // Say entry 0 defines a, entry 1 defines b, and only b is undefined. The first pass skips a as
    // unknown and loads b's member. If that member refers to a, the undefined list grows and the
    // second pass loads entry 0.
    again = false;
    bool have_last = false;
    uint64_t last = 0;
    for (uint32_t i = 0; i < data->map_count; ++i) {
      if (included[i]) continue;
      // Entries of one member tend to stand together, so those right after a loaded member are
      // closed by position alone, without a look-up.
      if (have_last && map[i].position == last) {
        included[i] = 1;
        continue;
      }
      if (map[i].name == nullptr) {
        kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
        return false;
      }
      kov_link_symbol_entry* e = lookup_map_name(archive, info, map[i].name);
      if (e == ELF_ARCHIVE_LOOKUP_FAILED) return false;
      // Unknown so far, but left open, since a member loaded later may refer to this name.
      if (e == nullptr) continue;
      need n = member_needed(archive, info, map[i], e);
      if (n == need::settled) included[i] = 1;
      if (n != need::yes) continue;

      kov_file* member = kov_archive_member_at_offset(archive, map[i].position);
      if (member == nullptr || !kov_recognize_format(member, KOV_FORMAT_OBJECT)) return false;
      // Must be read before the member is loaded: a moved tail afterwards is the sign that new
      // undefined symbols were appended.
      kov_link_symbol_entry* tail = info->hash->undefined_tail;
      kov_file* chosen = member;
      // The callback can refuse the member, which leaves the entry open, or put another file in
      // chosen, whose symbols are then loaded in place of the member's.
      if (!info->callbacks->on_archive_member(info, member, map[i].name, &chosen)) continue;
      if (chosen == nullptr) chosen = member;
      if (!chosen->target->link_add_symbols(chosen, info)) return false;
      if (info->hash->undefined_tail != tail) again = true;
      // Every entry of the member seen so far needs no further look, nor do the ones that follow in this pass.
      for (uint32_t k = i + 1; k-- > 0;) {
        if (map[k].position != map[i].position) break;
        included[k] = 1;
      }
      have_last = true;
      last = map[i].position;
    }
  }
  return true;
}

// Tells whether the member holds a real data definition of the entry's name, reading its symbol
// table without adding anything to the link. The first symbol with that name decides the answer.
// False also covers a member that cannot be read, so the caller cannot tell a failure from a plain
// no.
bool elf_archive_member_defines_symbol(kov_file* archive, const kov_ar_map_entry* entry) {
  kov_file* member = kov_archive_member_at_offset(archive, entry->position);
  if (member == nullptr || !kov_recognize_format(member, KOV_FORMAT_OBJECT)) return false;
  // A member a compiler plug-in claims is read through the plug-in's file.
  kov_file* symbols_of = member;
  if (member->plugin_format == 1 || (member->plugin_format == 0 && kov_plugin_ask_linker_recognizer(member)))
    symbols_of = member->plugin_file;
  if (!elf_is_elf_file(symbols_of) || elf_data(symbols_of) == nullptr) return false;
  elf_file_data* d = elf_data(symbols_of);
  const elf_backend_hooks* bed = elf_hooks(symbols_of);
  // A shared library is judged by its dynamic symbols when it has them, other files by the full
  // symbol table.
  const elf_section_header* symtab =
      elf_is_shared_library(symbols_of) && d->dynsym_index != 0 ? &d->dynsym_header : &d->symtab_header;
  uint64_t count = symtab->sh_size / elf_size(symbols_of)->symbol_size;
  // In a well-formed table sh_info is the index of the first non-local symbol, so locals are
  // skipped; a table flagged bad_symtab has no such split and is read from the start. With 240
  // bytes of 24-byte symbols and sh_info 4, six symbols are read from index 4.
  uint64_t first = d->bad_symtab ? 0 : symtab->sh_info;
  if (first >= count) return false;
  elf_heap_ptr<elf_symbol_record> symbols(
      kov_elf_get_elf_syms(symbols_of, symtab, count - first, first, nullptr, nullptr, nullptr));
  if (symbols == nullptr) return false;
  for (uint64_t i = 0; i < count - first; ++i) {
    const elf_symbol_record& sym = symbols.get()[i];
    const char* name = elf_get_section_string(symbols_of, symtab->sh_link, sym.st_name);
    if (name == nullptr) return false;
    if (std::strcmp(name, entry->name) != 0) continue;
    unsigned bind = elf::st_bind(sym.st_info);
    // Local and weak bindings do not replace a common; bindings numbered 10 and up are let
    // through.
    if (bind != elf::STB_GLOBAL && bind < 10) return false;
    if (elf_file_type_is_function(symbols_of, elf::st_type(sym.st_info))) return false;
    if (sym.st_shndx == elf::SHN_UNDEF) return false;
    bool common = bed->is_common_definition != nullptr ? bed->is_common_definition(&sym)
                                                       : elf_is_common_symbol_default(&sym);
    // Another common is no definition, so pulling the member for it would gain nothing.
    if (common) return false;
    // Reserved section indices below SHN_ABS name no ordinary section, while an absolute symbol
    // passes as a definition.
    if (sym.st_shndx >= elf::SHN_LORESERVE && sym.st_shndx < elf::SHN_ABS) return false;
    return true;
  }
  return false;
}

// Tries the name as the map spells it, then its looser spellings. A name with a single @ gets the
// exact look-up alone, because a non-default version must not answer a plain reference.
kov_link_symbol_entry* elf_archive_symbol_lookup_versioned(kov_file*, kov_link_info* info, const char* name) {
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, name, false, false, true);
  if (e != nullptr) return e;
  const char* at = std::strchr(name, '@');
  if (at == nullptr || at[1] != '@') return nullptr;
  // A map name with a default version (name@@V) also answers references to name@V and to the plain name.
  std::string copy;
  try {
    // For foo@@V1, the first four characters give foo@ and the rest is appended from after the
    // second @, making foo@V1; cutting the copy to three characters later leaves foo.
    copy.assign(name, static_cast<size_t>(at - name) + 1);
    copy += at + 2;
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return ELF_ARCHIVE_LOOKUP_FAILED;
  }
  e = kov_link_lookup_symbol(info->hash, copy.c_str(), false, false, true);
  if (e != nullptr) return e;
  copy.resize(static_cast<size_t>(at - name));
  return kov_link_lookup_symbol(info->hash, copy.c_str(), false, false, true);
}

// A link without a notice callback counts as success, so as-needed handling goes on without one.
bool elf_notice_as_needed_default(kov_file* file, kov_link_info* info, int action) {
  if (info->callbacks == nullptr || info->callbacks->on_notice == nullptr) return true;
  return info->callbacks->on_notice(info, nullptr, nullptr, file, nullptr, static_cast<uint64_t>(action), 0);
}

// Settles info->stacksize and, if objects refer to legacy_name without defining it, defines that
// symbol with the result. A size already set wins over the symbol's value, and that over
// default_size. The reported conflicts do not make it return false.
bool elf_link_set_stack_size_symbol(kov_file* output, kov_link_info* info, const char* legacy_name,
                                    uint64_t default_size) {
  elf_link_entry* h = nullptr;
  if (legacy_name != nullptr && elf_link_table_of(info) != nullptr)
    h = elf_entry(kov_link_lookup_symbol(info->hash, legacy_name, false, false, false));
  if (h != nullptr && elf_entry_is_defined(h) && h->defined_by_object &&
      (h->type == elf::STT_NOTYPE || h->type == elf::STT_OBJECT)) {
    h->type = elf::STT_OBJECT;
    if (info->stacksize != 0)
      kov_report_error("%pB: stack size specified and %s set", output, legacy_name);
    else if (!kov_is_absolute_section(h->base.u.defined.section))
      kov_report_error("%pB: %s not absolute", output, legacy_name);
    else
      info->stacksize = static_cast<int64_t>(h->base.u.defined.value);
  }
  // Zero means not set. A negative size survives this step and shows up as 0 in the symbol defined
  // below.
  if (info->stacksize == 0) info->stacksize = static_cast<int64_t>(default_size);
  if (h != nullptr && elf_entry_is_undefined(h)) {
    uint64_t value = info->stacksize < 0 ? 0 : static_cast<uint64_t>(info->stacksize);
    kov_link_symbol_entry* slot = &h->base;
    bool collect = (elf_hooks(output)->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0;
    if (!_kov_generic_link_add_one_symbol(info, output, legacy_name, KOV_SYM_GLOBAL, &kov_absolute_section, value,
                                          nullptr, false, collect, &slot))
      return false;
    h->defined_by_object = 1;
    h->type = elf::STT_OBJECT;
  }
  return true;
}
