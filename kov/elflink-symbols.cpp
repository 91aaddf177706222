// Output symbols of the ELF final link: the one writer every .symtab symbol goes through, its flush into the
// file, and the global symbols of the link table with their .dynsym, .hash and .zul.version entries.
#include "kov/elflink.h"
#include "kov/elf-write.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Buffers the output's .symtab records in the link table and encodes and writes them together at
// the flush. elf_link_output_extsym takes one link-table entry at a time: it filters it, builds a
// record, lets the back end finish it, fills the dynamic tables and passes the record to
// elf_link_output_symbol. The buffer, output->symbol_count and the string table are shared by
// these steps, and a name stays a string number until elf_link_flush_symbols asks for its offset.
// Errors on the way set the pass's failed flag. The import library works from symbols read back
// out of the written output.
constexpr uint32_t NO_NAME = ~uint32_t{0};
// The top bit of a version entry marks a hidden version and the low 15 bits hold the version
// index, so 0x8003 is version 3, hidden.
constexpr uint16_t VERSYM_HIDDEN = 0x8000;

// The table holds the buffer untyped, and elf_link_output_symbol may move it with realloc, so a
// slot pointer must not be kept across a call that adds a symbol.
elf_output_symbol_slot* slots_of(elf_link_table* table) {
  return static_cast<elf_output_symbol_slot*>(table->output_symbol_buffer);
}

// name@@VERSION of a symbol a shared library defines is written with one marker, as that library names it.
const char* single_marker_name(kov_file* output, const char* name) {
  // A name without a doubled marker is returned as it came, so the result is either the caller's
  // own pointer or pool memory of the output.
  const char* first = std::strchr(name, '@');
  if (first == nullptr || first[1] != '@') return name;
  // Dropping one marker frees the byte the terminator needs: foo@@V1 has 7 characters, and foo@V1
  // with its terminator takes 7 bytes.
  size_t n = std::strlen(name);
  auto* copy = static_cast<char*>(kov_pool_alloc(output, n));
  if (copy == nullptr) return nullptr;
  size_t head = static_cast<size_t>(first - name);
  std::memcpy(copy, name, head);
  // Starts at the second marker and takes the terminator along: for foo@@V1 the 4 bytes of @V1 and
  // its end go behind the 3 bytes of foo.
  std::memcpy(copy + head, first + 1, n - head);
  return copy;
}

// With unique local names, the nth local symbol of one name is written as name.n (n in hexadecimal).
const char* unique_local_name(elf_final_link_state* st, const char* name) {
  auto* e = reinterpret_cast<elf_local_name_entry*>(kov_hash_find(st->local_name_table, name, true, false));
  if (e == nullptr) return nullptr;
  // Zero means not measured yet. It cannot be a real length, because elf_link_output_symbol sends
  // no empty name here.
  if (e->length == 0) e->length = std::strlen(name);
  char suffix[24];
  // The counter belongs to the name's table entry, so equal names from different inputs draw
  // different suffixes. A counter of 17 gives name.11; the dot, eight digits and the terminator
  // need 10 of the 24 bytes.
  int n = std::snprintf(suffix, sizeof suffix, ".%" PRIx32, e->counter++);
  auto* out = static_cast<char*>(kov_pool_alloc(st->output, e->length + static_cast<size_t>(n) + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, name, e->length);
  std::memcpy(out + e->length, suffix, static_cast<size_t>(n) + 1);
  return out;
}

// A null file counts as not claimed, so callers can pass a section's owner or an undefined entry's
// file without testing it.
bool plugin_claimed(const kov_file* file) { return file != nullptr && (file->flags & KOV_FILE_PLUGIN) != 0; }

// A missing keep table keeps nothing, so KOV_STRIP_SOME without one strips like KOV_STRIP_ALL.
bool in_keep_table(const kov_link_info* info, const char* name) {
  return info->keep_hash != nullptr && kov_hash_find(info->keep_hash, name, false, false) != nullptr;
}

// Records the failure in the pass and yields the false that the walk callback returns, so a caller
// can fail in one return statement.
bool fail(elf_output_pass* pass) {
  pass->failed = true;
  return false;
}

// Decides about the .symtab record alone; a stripped symbol can still get its .dynsym entry. The
// relocation test comes first because a relocation in the output needs a symbol index whatever the
// strip options say.
bool is_stripped(const kov_link_info* info, elf_link_entry* h) {
  if (h->symbol_index == ELF_SYMBOL_INDEX_NEEDED_BY_RELOC) return false;
  // Names that just shared libraries know are left out even when no stripping was asked for.
  if ((h->defined_by_shared || h->referenced_by_shared || h->base.state == LINK_SYM_NEW) && !h->defined_by_object &&
      !h->referenced_by_object)
    return true;
  if (info->strip == KOV_STRIP_ALL) return true;
  if (info->strip == KOV_STRIP_SOME && !in_keep_table(info, elf_entry_name(h))) return true;
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    if (info->strip_discarded && kov_is_discarded_section(s)) return true;
    // Linker-created sections are exempt: their owner may be a claimed file although the link
    // itself makes their contents.
    if ((s->flags & KOV_SEC_LINKER_CREATED) == 0 && plugin_claimed(s->owner)) return true;
  }
  if (elf_entry_is_undefined(h) && plugin_claimed(h->base.u.undefined.file)) return true;
  return false;
}

// Reports a strong reference from a shared library that nothing satisfies. When an object file
// refers to the symbol too, it is passed over here unless sections are garbage collected.
// Reporting does not fail the pass by itself.
void report_undefined(kov_link_info* info, elf_link_entry* h, const elf_backend_hooks* bed) {
  if (bed->ignore_undefined_symbol != nullptr && bed->ignore_undefined_symbol(h)) return;
  if (!h->strong_shared_reference || (h->referenced_by_object && !info->gc_sections)) return;
  // Another library may supply the name under a hidden version. This scan reads symbol tables from
  // files, so it comes after the cheap flag tests.
  if (elf_link_check_versioned_symbol(info, bed, h)) return;
  constexpr uint8_t IGNORE = 0, DIAGNOSE = 2;
  if (info->unresolved_syms_in_shared_libs == IGNORE) return;
  info->callbacks->on_undefined_symbol(info, elf_entry_name(h),
                                       h->referenced_by_object ? nullptr : h->base.u.undefined.file, nullptr, 0,
                                       info->unresolved_syms_in_shared_libs == DIAGNOSE && !info->warn_unresolved_syms);
}

// An absolute symbol or an entry without a section belongs to no input, so the output is named in
// its place.
kov_file* definition_file(kov_file* output, elf_link_entry* h) {
  elf_link_entry* d = elf_follow_links(h);
  kov_section* s = elf_entry_section(d);
  return s == nullptr || kov_is_absolute_section(s) ? output : s->owner;
}

// A symbol forced local in an executable may not be what a shared library needs.
bool reject_local_referenced_by_shared(elf_output_pass* pass, elf_link_entry* h) {
  kov_link_info* info = pass->state->info;
  kov_file* output = pass->state->output;
  // All of these must hold for the error. A library that refers to the symbol just weakly, or a
  // definition from a shared library, lets it pass.
  if (!elf_output_is_executable(info) || !h->forced_local || !h->referenced_by_shared || !h->defined_by_object ||
      !h->strong_shared_reference || h->has_shared_definition)
    return true;
  if (elf_link_check_versioned_symbol(info, elf_hooks(output), h)) return true;
  const char* format = elf_entry_visibility(h) == elf::STV_INTERNAL ? "%pB: internal symbol `%s' in %pB is referenced by DSO"
                       : elf_entry_visibility(h) == elf::STV_HIDDEN ? "%pB: hidden symbol `%s' in %pB is referenced by DSO"
                                                                     : "%pB: local symbol `%s' in %pB is referenced by DSO";
  kov_report_error(format, output, elf_entry_name(h), definition_file(output, h));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return fail(pass);
}

// The symbol's section, index and value by the entry's state; false when it is not written at all.
enum class built { symbol, skip, failed };

// The record starts zeroed, so an undefined symbol keeps value 0 and st_name is left for the
// writers. On skip, *section is not set; on failed, the message, the error and pass->failed are
// already in place.
built build_symbol(elf_output_pass* pass, elf_link_entry* h, elf_symbol_record* sym, kov_section** section) {
  kov_link_info* info = pass->state->info;
  kov_file* output = pass->state->output;
  elf_link_table* table = elf_link_table_of(info);
  const elf_backend_hooks* bed = elf_hooks(output);
  *sym = {};
  sym->st_size = h->size;
  sym->st_other = h->other;
  switch (h->base.state) {
    case LINK_SYM_UNDEFINED:
    case LINK_SYM_UNDEFINED_WEAK:
      *section = &kov_undefined_section;
      sym->st_shndx = elf::SHN_UNDEF;
      break;
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK: {
      kov_section* in = h->base.u.defined.section;
      *section = in;
      kov_section* out = in->output_section;
      // An input section without an output section is not part of the output, so its symbols are
      // written as undefined instead of with an address that does not exist.
      if (out == nullptr) {
        *section = &kov_undefined_section;
        sym->st_shndx = elf::SHN_UNDEF;
        break;
      }
      sym->st_shndx = elf_section_index_of(output, out);
      if (sym->st_shndx == SHN_NO_INDEX) {
        kov_report_error("%pB: could not find output section %pA for input section %pA", output, out, in);
        kov_set_error(KOV_ERR_NONREPRESENTABLE);
        pass->failed = true;
        return built::failed;
      }
      // A relocatable output keeps an offset into the output section; otherwise the section's
      // address is added. Value 0x10 in an input section placed at 0x200 gives 0x210, and 0x401210
      // with the output section at 0x401000.
      sym->st_value = h->base.u.defined.value + in->output_offset;
      if (!elf_output_is_relocatable(info)) {
        sym->st_value += out->vma;
        // A thread-local symbol's value is its offset in the TLS block: address 0x404018 with the
        // TLS section at 0x404010 gives 8.
        if (h->type == elf::STT_TLS && table->tls_section != nullptr) sym->st_value -= table->tls_section->vma;
      }
      break;
    }
    case LINK_SYM_COMMON: {
      kov_section* common = h->base.u.common.info->section;
      *section = common;
      sym->st_shndx = bed->common_symbol_index != nullptr ? bed->common_symbol_index(common) : elf::SHN_COMMON;
      // ELF stores the alignment of a common symbol in its value, so a power of 3 is written as 8.
      sym->st_value = uint64_t{1} << h->base.u.common.info->alignment_power;
      break;
    }
    case LINK_SYM_INDIRECT: return built::skip;
    // The caller has turned back new entries and followed a warning to its target, so another
    // state here means a broken table.
    default: kov_internal_abort(__FILE__, __LINE__, "elf_link_output_extsym");
  }
  unsigned type = h->type;
  if (type == elf::STT_COMMON || type == elf::STT_OBJECT) {
    // A setting of 1 forces STT_COMMON and 2 forces STT_OBJECT; other settings keep the type
    // passed in.
    auto common_type = [&](unsigned t) {
      return info->elf_stt_common == 1 ? elf::STT_COMMON : info->elf_stt_common == 2 ? elf::STT_OBJECT : t;
    };
    if (h->base.state == LINK_SYM_COMMON) {
      // A final link must have given commons their storage before this point; an unallocated one
      // may remain just in a relocatable output.
      if (!elf_output_is_relocatable(info)) kov_internal_abort(__FILE__, __LINE__, "elf_link_output_extsym");
      type = common_type(type);
    } else if (elf_entry_is_defined(h)) {
      // A common that has storage becomes a plain object unless the back end still counts it as
      // common. The hook is given the record, so the section index and value must be filled in
      // before this.
      type = bed->is_common_definition != nullptr && bed->is_common_definition(sym) ? common_type(type) : elf::STT_OBJECT;
    }
  }
  unsigned binding;
  // Forced local wins over unique and weak. A local symbol has no visibility, so the low two bits
  // of st_other are cleared and the others kept.
  if (h->forced_local) {
    binding = elf::STB_LOCAL;
    sym->st_other &= ~3u;
  } else if (h->unique_binding && h->defined_by_object) {
    binding = elf::STB_ZUL_UNIQUE;
  } else if (h->base.state == LINK_SYM_UNDEFINED_WEAK || h->base.state == LINK_SYM_DEFINED_WEAK) {
    binding = elf::STB_WEAK;
  } else {
    binding = elf::STB_GLOBAL;
  }
  // Binding goes in the high four bits and type in the low four: a global (1) function (2) is
  // 0x12.
  sym->st_info = static_cast<uint8_t>(binding << 4 | (type & 0xf));
  sym->st_target_internal = h->target_internal;
  return built::symbol;
}

// Fills .dynsym, the hash table and the version table, which are all addressed by dynamic_index,
// so that index must be final by now. The .dynsym record is a copy, because its name refers to the
// dynamic strings while *sym still goes to .symtab.
bool hash_and_version_entries(elf_output_pass* pass, elf_link_entry* h, elf_symbol_record* sym) {
  elf_final_link_state* st = pass->state;
  kov_link_info* info = st->info;
  kov_file* output = st->output;
  elf_link_table* table = elf_link_table_of(info);
  const elf_size_ops* ops = elf_size(output);
  const char* name = elf_entry_name(h);
  // A marker followed by text, on an entry with no version attached, names a version the output
  // cannot record. An executable's own definition that no shared library references is let
  // through.
  if (h->version.def == nullptr && (!elf_output_is_executable(info) || h->referenced_by_shared || !h->defined_by_object)) {
    const char* marker = std::strrchr(name, '@');
    if (marker != nullptr && marker[1] != '\0') {
      kov_report_error("%pB: no symbol version section for versioned symbol `%s'", output, name);
      return fail(pass);
    }
  }
  elf_symbol_record dyn = *sym;
  dyn.st_name = h->dynamic_string_index;
  // No extended index table is passed to the encoder for .dynsym, so a real section index from
  // 0xff00 up has nowhere to go. Values from SHN_LORESERVE on are the special sections and pass.
  if (dyn.st_shndx >= 0xff00 && dyn.st_shndx < elf::SHN_LORESERVE) {
    kov_report_error("%pB: too many sections: %d (>= %d)", output, static_cast<int>(dyn.st_shndx), 0xff00);
    kov_set_error(KOV_ERR_NONREPRESENTABLE);
    return fail(pass);
  }
  if (info->callbacks->ctf_new_dynsym != nullptr) info->callbacks->ctf_new_dynsym(h->dynamic_index, &dyn);
  kov_section* dynsym = table->dynsym_section;
  uint64_t at = static_cast<uint64_t>(h->dynamic_index) * ops->symbol_size;
  // The range is checked before anything is written: index 3 with 24-byte records needs bytes 72
  // to 95.
  if (dynsym->contents == nullptr || at + ops->symbol_size > dynsym->size) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return fail(pass);
  }
  ops->encode_symbol(output, &dyn, dynsym->contents + at, nullptr);
  if (st->hash_section != nullptr && st->hash_section->contents != nullptr && table->bucket_count != 0) {
    uint64_t n = table->bucket_count;
    uint64_t bucket = h->hash_value % n;
    uint64_t w = elf_section_data(st->hash_section)->header.sh_entsize;
    if (w == 0) w = ops->hash_entry_size;
    // The table holds two count words, then the buckets, then one chain word per dynamic symbol.
    // With 4-byte words, 3 buckets, hash value 10 and index 5, the bucket is number 1 at byte 12
    // and the chain word is at byte 40.
    uint64_t bucket_at = (bucket + 2) * w, chain_at = (n + 2 + static_cast<uint64_t>(h->dynamic_index)) * w;
    if (chain_at + w > st->hash_section->size || bucket_at + w > st->hash_section->size) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return fail(pass);
    }
    uint8_t* contents = st->hash_section->contents;
    if (w != 1 && w != 2 && w != 4 && w != 8) kov_internal_abort(__FILE__, __LINE__, "elf_link_output_extsym");
    // The symbol becomes the head of its bucket and the old head moves into its chain word, so the
    // bucket must be read before it is overwritten. A head of 0 ends the chain. Storing the same
    // symbol twice in a row would link it to itself.
    uint64_t old_head = elf_load_data_word(output, contents + bucket_at, static_cast<unsigned>(w));
    auto store = [&](uint64_t place, uint64_t value) {
      elf_store_data_word(output, contents + place, static_cast<unsigned>(w), value);
    };
    store(bucket_at, static_cast<uint64_t>(h->dynamic_index));
    store(chain_at, old_head);
  }
  if (st->versym_section != nullptr && st->versym_section->contents != nullptr) {
    uint16_t version;
    if (!h->defined_by_object && !elf_entry_is_common_definition(h)) {
      bool unversioned_library = false;
      if (h->version.def != nullptr && h->version.def->file != nullptr) {
        unsigned c = elf_get_library_class(h->version.def->file);
        // elf_link_note_version_need makes no requirement record for these classes of library, so
        // their symbols get the plain index 1. The two tests must stay the same.
        unversioned_library = (c & (DYNLIB_AS_NEEDED | DYNLIB_BY_DT_NEEDED | DYNLIB_NO_NEEDED)) != 0;
      }
      version = h->version.def == nullptr || unversioned_library
                    ? 1
                    : static_cast<uint16_t>(h->version.def->expected_reference + 1);
    } else if (h->version.node == nullptr) {
      version = 1;
    } else {
      // Index 1 is the base version, so node 1 has index 2, or 3 when a default version occupies
      // 2. This must agree with the vd_ndx that build_version_definitions writes.
      version = static_cast<uint16_t>(h->version.node->number + 1 + (info->create_default_symbol_version ? 1 : 0));
    }
    // The bit goes on versions the output itself defines, turning index 2 into 0x8002; a reference
    // to a library's hidden version is stored without it.
    if (h->version_kind == ELF_VERSION_HIDDEN && h->defined_by_object) version |= VERSYM_HIDDEN;
    uint64_t vat = static_cast<uint64_t>(h->dynamic_index) * 2;
    if (vat + 2 > st->versym_section->size) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return fail(pass);
    }
    elf_encode_versym(output, &version, st->versym_section->contents + vat);
  }
  return true;
}

}  // namespace

// Returns 0 on failure and 1 when the record was buffered; another answer comes from the hook and
// means that nothing was buffered. The caller's record is changed: st_name receives a string
// number.
int elf_link_output_symbol(elf_final_link_state* st, const char* name, elf_symbol_record* symbol,
                           kov_section* section, elf_link_entry* entry) {
  kov_file* output = st->output;
  elf_link_table* table = elf_link_table_of(st->info);
  const elf_backend_hooks* bed = elf_hooks(output);
  if (bed->on_output_symbol != nullptr) {
    int answer = bed->on_output_symbol(st->info, name, symbol, section, entry);
    if (answer != 1) return answer;
  }
  // Read after the hook, which gets the record by pointer and may have changed it.
  unsigned type = symbol->st_info & 0xf, binding = symbol->st_info >> 4;
  if (type == elf::STT_ZUL_IFUNC) elf_data(output)->zul_osabi_uses |= ELF_OSABI_USES_IFUNC;
  if (binding == elf::STB_ZUL_UNIQUE) elf_data(output)->zul_osabi_uses |= ELF_OSABI_USES_UNIQUE;
  if (name == nullptr || *name == '\0' || (section != nullptr && (section->flags & KOV_SEC_EXCLUDE) != 0)) {
    // No string is added for such a symbol; the flush turns this marker into offset 0.
    symbol->st_name = NO_NAME;
  } else {
    if (entry != nullptr && entry->version_kind != ELF_VERSION_HIDDEN && entry->version_kind != ELF_VERSION_UNDECIDED &&
        entry->defined_by_shared) {
      name = single_marker_name(output, name);
      if (name == nullptr) return 0;
    } else if (entry == nullptr && st->local_name_table != nullptr && binding == elf::STB_LOCAL &&
               type != elf::STT_FILE && type != elf::STT_SECTION) {
      name = unique_local_name(st, name);
      if (name == nullptr) return 0;
    }
    // The string table is told not to copy, so the name must stay alive as long as the table uses
    // it. That is why the rewritten names come from the output's pool.
    uint64_t number = elf_strtab_add_string(st->symbol_strings, name, false);
    if (number == ELF_STRTAB_FAILED) return 0;
    symbol->st_name = static_cast<uint32_t>(number);
  }
  if (table->output_symbol_count >= table->output_symbol_capacity) {
    // The capacity starts at 64 and doubles. If realloc fails, the old buffer stays in the table
    // and the flush frees it.
    uint64_t capacity = table->output_symbol_capacity == 0 ? 64 : table->output_symbol_capacity * 2;
    void* grown = std::realloc(table->output_symbol_buffer, capacity * sizeof(elf_output_symbol_slot));
    if (grown == nullptr) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return 0;
    }
    table->output_symbol_buffer = grown;
    table->output_symbol_capacity = capacity;
  }
  elf_output_symbol_slot& slot = slots_of(table)[table->output_symbol_count];
  slot.symbol = *symbol;
  // symtab_index is the place within this buffer, while shndx_index counts over all symbols of the
  // output, because the extended index table covers the whole .symtab.
  slot.symtab_index = static_cast<uint32_t>(table->output_symbol_count);
  slot.shndx_index = st->output_extended_indices != nullptr ? output->symbol_count : 0;
  output->symbol_count++;
  table->output_symbol_count++;
  return 1;
}

// Appends the buffered records behind what .symtab already holds. The buffer is freed and the
// counts reset on failure too, so the table is left empty either way.
bool elf_link_flush_symbols(elf_final_link_state* st) {
  kov_file* output = st->output;
  elf_link_table* table = elf_link_table_of(st->info);
  uint64_t count = table->output_symbol_count;
  bool ok = true;
  if (count != 0) {
    elf_file_data* d = elf_data(output);
    const elf_size_ops* ops = elf_size(output);
    uint64_t bytes = count * ops->symbol_size;
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytes));
    // The extended index table waits until now because its size depends on the final symbol count,
    // at 4 bytes a symbol.
    if (buffer != nullptr && st->output_extended_indices == ELF_EXTENDED_INDICES_PENDING)
      st->output_extended_indices = static_cast<uint32_t*>(std::calloc(output->symbol_count, 4));
    if (buffer == nullptr || st->output_extended_indices == ELF_EXTENDED_INDICES_PENDING) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      ok = false;
    }
    for (uint64_t i = 0; ok && i < count; i++) {
      elf_output_symbol_slot& slot = slots_of(table)[i];
      elf_symbol_record sym = slot.symbol;
      // The name's offset is asked for here, so the string table must be laid out before the
      // flush. The work is done on a copy of the slot.
      sym.st_name = sym.st_name == NO_NAME ? 0 : static_cast<uint32_t>(elf_strtab_offset_of(st->symbol_strings, sym.st_name));
      if (st->info->callbacks->ctf_new_symbol != nullptr)
        st->info->callbacks->ctf_new_symbol(static_cast<int>(slot.symtab_index), &sym);
      uint32_t* shndx = st->output_extended_indices != nullptr && st->output_extended_indices != ELF_EXTENDED_INDICES_PENDING
                            ? st->output_extended_indices + slot.shndx_index
                            : nullptr;
      ops->encode_symbol(output, &sym, buffer + uint64_t{slot.symtab_index} * ops->symbol_size, shndx);
    }
    if (ok) {
      uint64_t at = d->symtab_header.sh_offset + d->symtab_header.sh_size;
      // A short write counts as a failure, and sh_size grows just after a complete one, so the
      // header does not claim records that were not written.
      ok = at <= static_cast<uint64_t>(INT64_MAX) && kov_io_seek(output, static_cast<int64_t>(at), SEEK_SET) == 0 &&
           kov_io_write(buffer, bytes, output) == static_cast<int64_t>(bytes);
      if (ok) d->symtab_header.sh_size += bytes;
    }
    std::free(buffer);
  }
  std::free(table->output_symbol_buffer);
  table->output_symbol_buffer = nullptr;
  table->output_symbol_count = 0;
  table->output_symbol_capacity = 0;
  return ok;
}

// Returns true for an entry that is left out as well; false means an error that is already
// recorded in the pass.
bool elf_link_output_extsym(kov_link_symbol_entry* base, void* data) {
  auto* pass = static_cast<elf_output_pass*>(data);
  elf_final_link_state* st = pass->state;
  kov_link_info* info = st->info;
  kov_file* output = st->output;
  elf_link_table* table = elf_link_table_of(info);
  const elf_backend_hooks* bed = elf_hooks(output);
  elf_link_entry* h = elf_entry(base);
  if (h->base.state == LINK_SYM_WARNING) h = elf_entry(h->base.u.indirect.target);
  // A symbol only a warning names, with nothing that defines or uses it, has nothing to write; the walk hands over
  // a warning's symbol itself as well.
  if (h == nullptr || h->base.state == LINK_SYM_NEW) return true;
  // One pass takes the forced-local entries and another the rest, because ELF wants the local
  // symbols of .symtab ahead of the global ones.
  if (pass->local_pass != static_cast<bool>(h->forced_local)) return true;
  if (h->base.state == LINK_SYM_UNDEFINED) {
    report_undefined(info, h, bed);
    if (h->symbol_index == ELF_SYMBOL_INDEX_DISCARDED) return true;
  }
  if (!reject_local_referenced_by_shared(pass, h)) return false;
  bool strip = is_stripped(info, h);
  // A stripped entry may stop here if nothing dynamic depends on it. One with a dynamic index, an
  // ifunc or a forced-local symbol goes on, since the back end may still have work for it; strip
  // is tested again before .symtab.
  if (strip && h->dynamic_index == -1 && h->type != elf::STT_ZUL_IFUNC && !h->forced_local) return true;

  elf_symbol_record sym;
  kov_section* section = nullptr;
  built b = build_symbol(pass, h, &sym, &section);
  if (b == built::failed) return false;
  if (b == built::skip) return true;

  bool pic = elf_output_is_pic(info);
  // An ifunc defined here needs the back end even without dynamic sections. Other symbols need it
  // when dynamic sections exist and they are dynamic, or are forced local in position-independent
  // output and not weak undefined with restricted visibility.
  bool wants_finish = (h->type == elf::STT_ZUL_IFUNC && h->defined_by_object && !elf_output_is_relocatable(info)) ||
                      ((h->dynamic_index != -1 || h->forced_local) &&
                       ((pic && (elf_entry_visibility(h) == elf::STV_DEFAULT ||
                                 h->base.state != LINK_SYM_UNDEFINED_WEAK)) ||
                        !h->forced_local) &&
                       table->dynamic_sections_made);
  if (wants_finish && bed->finish_dynamic_symbol != nullptr && !bed->finish_dynamic_symbol(output, info, h, &sym))
    return fail(pass);

  // Taken from the record and not from the entry, because finish_dynamic_symbol may have changed
  // it.
  unsigned binding = sym.st_info >> 4, type = sym.st_info & 0xf;
  if (sym.st_shndx == elf::SHN_UNDEF && h->referenced_by_object &&
      (binding == elf::STB_GLOBAL || binding == elf::STB_WEAK)) {
    if (type == elf::STT_ZUL_IFUNC) type = elf::STT_FUNC;
    // The binding follows how object files refer to the symbol: one strong reference makes it
    // global, otherwise it stays weak. An ifunc was turned into a plain function, as its resolver
    // is not in this output.
    binding = h->strong_object_reference ? elf::STB_GLOBAL : elf::STB_WEAK;
    sym.st_info = static_cast<uint8_t>(binding << 4 | type);
  }
  // The size came from the library's definition, which this output does not contain.
  if (sym.st_shndx == elf::SHN_UNDEF && h->defined_by_shared && !h->defined_by_object) sym.st_size = 0;

  // The visibility the symbol is written with: a symbol made local has none (the back ends make unused linker
  // symbols, such as an unreferenced _GLOBAL_OFFSET_TABLE_, undefined and local).
  if (!elf_output_is_relocatable(info) && (sym.st_other & 3u) != elf::STV_DEFAULT && binding != elf::STB_WEAK &&
      h->base.state == LINK_SYM_UNDEFINED && !h->defined_by_object) {
    const char* format = elf_entry_visibility(h) == elf::STV_PROTECTED ? "%pB: protected symbol `%s' isn't defined"
                         : elf_entry_visibility(h) == elf::STV_INTERNAL ? "%pB: internal symbol `%s' isn't defined"
                                                                          : "%pB: hidden symbol `%s' isn't defined";
    kov_report_error(format, output, elf_entry_name(h));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return fail(pass);
  }

  if (h->dynamic_index != -1 && table->dynamic_sections_made && table->dynsym_section != nullptr &&
      !kov_is_discarded_section(table->dynsym_section)) {
    if (!hash_and_version_entries(pass, h, &sym)) return false;
  } else if (section != nullptr && kov_is_undefined_section(section) &&
             h->symbol_index != ELF_SYMBOL_INDEX_NEEDED_BY_RELOC && !(h->gc_marked && binding == elf::STB_GLOBAL) &&
             !elf_output_is_relocatable(info)) {
    // A final link writes an undefined symbol only for a relocation or a root that needs it.
    return true;
  }
  // The .dynsym entry is done by now, so stripping costs the symbol just its .symtab record.
  if (strip || (section != nullptr && (section->flags & KOV_SEC_EXCLUDE) != 0)) return true;

  // Tools assign a local symbol to the STT_FILE symbol before it. One nameless file symbol ahead
  // of the forced-local ones keeps them from being counted to the last input file.
  if (pass->local_pass && !pass->file_symbol_written && st->file_symbol_count != 0) {
    elf_symbol_record file_symbol{};
    file_symbol.st_info = elf::STB_LOCAL << 4 | elf::STT_FILE;
    file_symbol.st_shndx = elf::SHN_ABS;
    if (elf_link_output_symbol(st, nullptr, &file_symbol, &kov_absolute_section, nullptr) != 1) return fail(pass);
    pass->file_symbol_written = true;
  }
  // Taken before the call, which raises symbol_count, and stored in the entry only if the symbol
  // was really buffered.
  int32_t index = static_cast<int32_t>(output->symbol_count);
  int answer = elf_link_output_symbol(st, elf_entry_name(h), &sym, section, h);
  if (answer == 0) return fail(pass);
  if (answer == 1)
    h->symbol_index = index;
  else if (h->symbol_index == ELF_SYMBOL_INDEX_NEEDED_BY_RELOC)
    kov_internal_abort(__FILE__, __LINE__, "elf_link_output_extsym");
  // An entry the back end chose to leave out ends here normally, unless a relocation waits for its
  // index, in which case the link aborts above.
  return true;
}

// Tells whether some other loaded library defines the same name under version index 1 or 2, its
// base or first version. False also covers library tables that cannot be read.
bool elf_link_check_versioned_symbol(kov_link_info* info, const elf_backend_hooks*, elf_link_entry* h) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  h = elf_follow_links(h);
  kov_file* skip;
  if (elf_entry_is_undefined(h)) {
    skip = h->base.u.undefined.file;
    // An undefined symbol is looked into just when the reference comes from a shared library that
    // was itself loaded through DT_NEEDED.
    if (skip == nullptr || !elf_is_shared_library(skip) || (elf_get_library_class(skip) & DYNLIB_BY_DT_NEEDED) == 0)
      return false;
  } else if (elf_entry_is_defined(h)) {
    skip = h->base.u.defined.section->owner;
  } else if (h->base.state == LINK_SYM_COMMON) {
    skip = h->base.u.common.info->section->owner;
  } else {
    return false;
  }
  const char* name = elf_entry_name(h);
  for (elf_loaded_library* l = table->loaded_libraries; l != nullptr; l = l->next) {
    kov_file* lib = l->file;
    if (lib == skip || !elf_is_elf_file(lib)) continue;
    elf_file_data* d = elf_data(lib);
    if (d->versym_index == 0) continue;
    const elf_size_ops* ops = elf_size(lib);
    uint64_t total = d->dynsym_header.sh_size / ops->symbol_size;
    // sh_info is the index of the first global symbol, so the locals are not read. A bad symbol
    // table has no such order and is read from the start.
    uint64_t first = d->bad_symtab ? 0 : d->dynsym_header.sh_info;
    if (first >= total) continue;
    uint64_t count = total - first;
    uint64_t file_size = kov_io_file_size(lib);
    // Both ranges are checked before the vectors are sized from the headers, so a damaged header
    // cannot ask for a huge allocation.
    if (!elf_range_within_file(d->dynsym_header.sh_offset, d->dynsym_header.sh_size, file_size) ||
        !elf_range_within_file(d->versym_header.sh_offset, d->versym_header.sh_size, file_size)) {
      kov_set_error(KOV_ERR_TRUNCATED);
      return false;
    }
    std::vector<elf_symbol_record> symbols(count);
    if (kov_elf_get_elf_syms(lib, &d->dynsym_header, count, first, symbols.data(), nullptr, nullptr) == nullptr)
      return false;
    std::vector<uint8_t> versym(d->versym_header.sh_size);
    if (!elf_link_read_at(lib, d->versym_header.sh_offset, versym.data(), versym.size())) return false;
    for (uint64_t i = 0; i < count; i++) {
      const elf_symbol_record& s = symbols[i];
      if ((s.st_info >> 4) == elf::STB_LOCAL || s.st_shndx == elf::SHN_UNDEF) continue;
      const char* other = elf_get_section_string(lib, d->dynsym_header.sh_link, s.st_name);
      if (other == nullptr || std::strcmp(other, name) != 0) continue;
      // The version table runs parallel to the whole symbol table, so skipped locals count: first
      // 3 and i 4 is entry 7, at byte 14.
      uint64_t at = (first + i) * 2;
      if (at + 2 > versym.size()) continue;
      uint16_t v;
      elf_decode_versym(lib, versym.data() + at, &v);
      // A visible version would have been picked up by normal symbol resolution, so it counts only
      // when the output's own definition was forced local.
      if ((v & VERSYM_HIDDEN) == 0 && !(h->defined_by_object && h->forced_local)) continue;
      if ((v & 0x7fff) == 1 || (v & 0x7fff) == 2) return true;
    }
  }
  return false;
}

namespace {

// Fills the import library and closes it (which writes it), setting *closed; false on any failure.
bool fill_import_library(kov_file* output, kov_link_info* info, kov_file* library, bool* closed) {
  // An object of absolute symbols, for the architecture of the output.
  if (!kov_assign_format(library, KOV_FORMAT_OBJECT)) return false;
  library->start_address = 0;
  library->flags = output->flags & ~(KOV_FILE_HAS_RELOC | KOV_FILE_EXEC_P);
  // A refused machine is tolerated if the library already has the output's architecture and the
  // output's target was not chosen by default.
  if (!library->target->choose_arch_mach(library, kov_file_arch(output), kov_file_machine(output)) &&
      (output->target_defaulted || kov_file_arch(library) != kov_file_arch(output)))
    return false;

  // The output's symbols were just written through its buffered stream: they are read back from the file.
  if (kov_io_flush(output) != 0) return false;
  const int64_t bound = kov_symbol_table_bound(output);
  if (bound < 0) return false;
  // The extra slot gives the vector at least one element, so data() is usable even when the bound
  // is 0.
  std::vector<kov_symbol*> symbols(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1, nullptr);
  // Reading counts the symbols as the output's own; the output's count stays what its writing set.
  const uint32_t output_symbol_count = output->symbol_count;
  const int64_t read = kov_read_symbol_table(output, symbols.data());
  output->symbol_count = output_symbol_count;
  if (read < 0) return false;
  if (!library->target->copy_header_private(output, library)) return false;

  const elf_backend_hooks* bed = elf_hooks(output);
  const uint64_t count = static_cast<uint64_t>(read);
  // The filter works on the array in place: the symbols to keep end up in the first kept slots.
  const uint64_t kept = bed->filter_import_library_symbols != nullptr
                            ? bed->filter_import_library_symbols(output, info, symbols.data(), count)
                            : elf_filter_import_library_symbols(output, info, symbols.data(), count);
  if (kept == 0) {
    kov_set_error(KOV_ERR_NO_SYMBOLS);
    kov_report_error("%pB: no symbol found for import library", library);
    return false;
  }

  // Callers of the library know only addresses: each symbol becomes absolute at its section's address plus its
  // value, with the rest of its ELF record (type, binding, size, visibility) as the output has it.
  auto** listed = static_cast<kov_symbol**>(kov_pool_alloc(library, (kept + 1) * sizeof(kov_symbol*)));
  if (listed == nullptr) return false;
  for (uint64_t i = 0; i < kept; ++i) {
    const elf_symbol* from = elf_symbol_of(symbols[i]);
    auto* to = static_cast<elf_symbol*>(kov_pool_alloc(library, sizeof(elf_symbol)));
    if (to == nullptr) return false;
    *to = *from;
    to->symbol.owner = library;
    // A value of 0x30 in a section at 0x8000 gives 0x8030. It is computed from the source symbol
    // and stored in both the generic symbol and its ELF record, so the two agree.
    const uint64_t address = from->symbol.value + (from->symbol.section != nullptr ? from->symbol.section->vma : 0);
    to->symbol.section = &kov_absolute_section;
    to->symbol.value = address;
    to->elf.st_shndx = elf::SHN_ABS;
    to->elf.st_value = address;
    listed[i] = &to->symbol;
  }
  // The list ends with a null pointer, which is why kept + 1 slots were allocated.
  listed[kept] = nullptr;
  if (!kov_set_output_symbols(library, listed, static_cast<uint32_t>(kept))) return false;
  if (!library->target->copy_file_private(output, library)) return false;
  // The file is written, then closed and released whether or not the write succeeded.
  const bool written = library->target->finish_object(library);
  *closed = true;
  // The result is true only if both the write and the close succeeded. With *closed set, the
  // caller does not close the library again.
  return kov_close_without_writing(library) && written;
}

}  // namespace

// Takes over info->out_implib: the library is closed once on success and on failure, and the
// pointer is cleared because it no longer refers to an open file.
bool elf_link_write_import_library(kov_file* output, kov_link_info* info) {
  kov_file* library = info->out_implib;
  bool closed = false;
  const bool ok = fill_import_library(output, info, library, &closed);
  if (!closed) kov_close_without_writing(library);
  info->out_implib = nullptr;
  return ok;
}
