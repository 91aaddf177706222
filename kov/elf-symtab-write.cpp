// ELF symbol table output without a link: which symbols go out and in which order (locals first), their ELF
// records in ".symtab", the names in ".strtab", output indices for relocations, and foreign relocations.
#include "kov/elf-write.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Kept apart from 0, because 0 could be a real string number in the table being built.
constexpr uint32_t NO_NAME = ~uint32_t{0};

// A symbol between the two passes of elf_build_symbol_table. The string's number is known at once,
// but its offset only after the string table is finalized, so st_name is filled in last.
struct work_record {
  elf_symbol_record elf;
  uint64_t name_number;  // NO_NAME: st_name 0
};

// Guards each use of elf_symbol_of: only a symbol owned by an ELF file with its data in place, and
// not synthetic, is backed by an ELF record.
bool has_elf_form(const kov_symbol* s) {
  return s->owner != nullptr && elf_is_elf_file(s->owner) && s->owner->format_data != nullptr &&
         (s->flags & KOV_SYM_SYNTHETIC) == 0;
}

// A section of the output, or the output section of an input section.
kov_section* output_section_of(kov_file* file, kov_section* s) {
  if (s == nullptr) return nullptr;
  if (s->owner == file) return s;
  return s->output_section;
}

// The result is a count, one more than the highest index: sections 0 to 4 give 5. It is at least
// 1, so the array made from it is never empty.
uint32_t max_section_index(const kov_file* file) {
  uint32_t m = 0;
  for (const kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (s->index + 1 > m) m = s->index + 1;
  return m == 0 ? 1 : m;
}

// Records for each output section the listed symbol that stands for its start. Relocations against
// other section symbols of the same section are redirected to it by elf_output_symbol_index_of.
bool map_section_symbols(kov_file* file) {
  elf_output_state* out = elf_data(file)->output;
  uint32_t m = max_section_index(file);
  out->section_symbols = static_cast<kov_symbol**>(kov_pool_zalloc(file, uint64_t{m} * sizeof(kov_symbol*)));
  if (out->section_symbols == nullptr) return false;
  out->section_symbol_count = m;
  for (uint32_t i = 0; i < file->symbol_count; i++) {
    kov_symbol* s = file->output_symbols[i];
    // A section symbol with a nonzero value does not mark the section's start, and an ignored one
    // gets no place in the output, so neither can represent the section.
    if ((s->flags & KOV_SYM_SECTION_SYM) == 0 || s->value != 0 || elf_section_symbol_is_ignored(file, s)) continue;
    if (kov_is_absolute_section(s->section)) continue;
    kov_section* os = output_section_of(file, s->section);
    if (os != nullptr && os->owner == file && os->index < m) out->section_symbols[os->index] = s;
  }
  return true;
}

// The output's own section symbols that stand for sections no listed symbol names.
std::vector<kov_symbol*> missing_section_symbols(kov_file* file) {
  elf_output_state* out = elf_data(file)->output;
  std::vector<kov_symbol*> missing;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->symbol == nullptr || s->index >= out->section_symbol_count || out->section_symbols[s->index] != nullptr)
      continue;
    if (elf_section_symbol_is_ignored(file, s->symbol)) continue;
    missing.push_back(s->symbol);
  }
  return missing;
}

// Replaces the file's symbol list by one with the locals first, as ELF requires, and gives each
// symbol its output index. Must run before relocations ask for indices. The new array is pool
// memory and ends with a null pointer that symbol_count does not include.
bool order_symbols(kov_file* file) {
  if (!map_section_symbols(file)) return false;
  elf_output_state* out = elf_data(file)->output;
  std::vector<kov_symbol*> extra = missing_section_symbols(file);
  uint32_t locals = 0, globals = 0;
  // This pass and the placing pass must sort symbols by the same tests: the number of locals found
  // here is where the globals start, so a difference would make positions collide or leave gaps.
  auto count = [&](kov_symbol* s) {
    if (elf_symbol_is_global(file, s))
      globals++;
    else if (!elf_section_symbol_is_ignored(file, s))
      locals++;
  };
  for (uint32_t i = 0; i < file->symbol_count; i++) count(file->output_symbols[i]);
  for (kov_symbol* s : extra) count(s);
  uint64_t total = uint64_t{locals} + globals;
  auto** ordered = static_cast<kov_symbol**>(kov_pool_alloc(file, (total + 1) * sizeof(kov_symbol*)));
  if (ordered == nullptr) return false;
  uint32_t next_local = 0, next_global = 0;
  auto place = [&](kov_symbol* s) {
    uint32_t position;
    if (elf_symbol_is_global(file, s))
      position = locals + next_global++;
    else if (!elf_section_symbol_is_ignored(file, s))
      position = next_local++;
    else
      return;
    ordered[position] = s;
    // Output indices start at 1 because entry 0 is the null symbol; 0 in user_data.i thus means no
    // place. With 3 locals and 2 globals, the locals get indices 1 to 3 and the globals 4 and 5.
    s->user_data.i = position + 1;
  };
  for (uint32_t i = 0; i < file->symbol_count; i++) place(file->output_symbols[i]);
  for (kov_symbol* s : extra) {
    place(s);
    // The section's own symbol now represents it, so relocations find it through the map like a
    // listed one.
    out->section_symbols[s->section->index] = s;
  }
  ordered[total] = nullptr;
  file->output_symbols = ordered;
  file->symbol_count = static_cast<uint32_t>(total);
  return true;
}

// Picks the ELF type from the flags; the first match wins, so an indirect function is not reduced
// to a plain function and a thread-local object stays TLS.
unsigned elf_type_of(kov_file* file, const kov_symbol* s, const kov_section* section, bool elf_form) {
  unsigned type = elf::STT_NOTYPE;
  kov_symbol_flags f = s->flags;
  if ((f & KOV_SYM_THREAD_LOCAL) != 0) type = elf::STT_TLS;
  else if ((f & KOV_SYM_INDIRECT_FUNCTION) != 0) type = elf::STT_ZUL_IFUNC;
  else if ((f & KOV_SYM_FUNCTION) != 0) type = elf::STT_FUNC;
  else if ((f & KOV_SYM_OBJECT) != 0) type = elf::STT_OBJECT;
  else if ((f & KOV_SYM_RELC) != 0) type = elf::STT_RELOC_EXPR;
  else if ((f & KOV_SYM_SRELC) != 0) type = elf::STT_SIGNED_RELOC_EXPR;
  // The section has the last word over the flags: whatever lies in a thread-local section is TLS.
  // The hook may still change it, but only for symbols with an ELF record to show it.
  if (section != nullptr && (section->flags & KOV_SEC_THREAD_LOCAL) != 0) type = elf::STT_TLS;
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (elf_form && hooks->symbol_type_of != nullptr) type = hooks->symbol_type_of(&elf_symbol_of(s)->elf, type);
  return type;
}

uint8_t info_of(kov_file* file, const kov_symbol* s, unsigned type) {
  kov_symbol_flags f = s->flags;
  // Packs binding into the high four bits and type into the low four: global (1) and function (2)
  // give 0x12.
  auto info = [](unsigned bind, unsigned t) { return static_cast<uint8_t>((bind << 4) | (t & 0xf)); };
  // The order of the tests matters: section, common and undefined symbols get their binding from
  // what they are, since their flags may hold no binding at all. They must be settled before the
  // flag chain below, which would make them local.
  if ((f & KOV_SYM_SECTION_SYM) != 0) return info((f & KOV_SYM_GLOBAL) != 0 ? elf::STB_GLOBAL : elf::STB_LOCAL, elf::STT_SECTION);
  if (kov_is_common_section(s->section)) {
    if ((f & KOV_SYM_THREAD_LOCAL) != 0) return info(elf::STB_GLOBAL, elf::STT_TLS);
    // A conversion asked for on the file decides for all its common symbols; otherwise each symbol
    // keeps the form it was read with.
    bool stt_common = (file->flags & KOV_FILE_CONVERT_ELF_COMMON) != 0
                          ? (file->flags & KOV_FILE_USE_ELF_STT_COMMON) != 0
                          : (f & KOV_SYM_ELF_COMMON) != 0;
    return info(elf::STB_GLOBAL, stt_common ? elf::STT_COMMON : elf::STT_OBJECT);
  }
  if (kov_is_undefined_section(s->section))
    return info((f & KOV_SYM_WEAK) != 0 ? elf::STB_WEAK : elf::STB_GLOBAL, type);
  if ((f & KOV_SYM_FILE) != 0) return info(elf::STB_LOCAL, elf::STT_FILE);
  // A symbol with none of the binding flags is written as local.
  unsigned bind = elf::STB_LOCAL;
  if ((f & KOV_SYM_LOCAL) != 0) bind = elf::STB_LOCAL;
  else if ((f & KOV_SYM_UNIQUE) != 0) bind = elf::STB_ZUL_UNIQUE;
  else if ((f & KOV_SYM_WEAK) != 0) bind = elf::STB_WEAK;
  else if ((f & KOV_SYM_GLOBAL) != 0) bind = elf::STB_GLOBAL;
  return info(bind, type);
}

// The section index of an absolute symbol read from ELF: reserved indices survive, copy markers become the
// output's own tables.
bool absolute_symbol_index(kov_file* file, const elf_symbol_record& in, uint32_t* index) {
  elf_file_data* d = elf_data(file);
  uint32_t shndx = in.st_shndx;
  // False tells fill_record to derive the index from the section in the ordinary way.
  if (shndx == 0) return false;
  const elf_backend_hooks* hooks = elf_hooks(file);
  // Reserved indices in this range keep their meaning, though the target's hook may translate
  // them.
  if (shndx >= elf::SHN_LORESERVE && shndx <= 0xffffff3f) {
    *index = hooks->output_symbol_section_index != nullptr ? hooks->output_symbol_section_index(file, &in, shndx) : shndx;
    return true;
  }
  // A marker stands for one of the file's own tables. The input's index would be wrong here, as
  // the output numbers its sections anew, so the output's index for the same table is used.
  switch (shndx) {
    case SHN_MARK_SYMTAB: *index = d->symtab_index; return true;
    case SHN_MARK_DYNSYM: *index = d->dynsym_index; return true;
    case SHN_MARK_STRTAB: *index = d->output->string_table_index; return true;
    case SHN_MARK_SHSTRTAB: *index = d->output->section_name_table_index; return true;
    case SHN_MARK_SYMTAB_SHNDX:
      if (d->symtab_shndx_list != nullptr) {
        *index = d->symtab_shndx_list->index;
        return true;
      }
      break;
    default: break;
  }
  // Only these ranges are reported. An ordinary index such as 5, whose section was not found on
  // reading, becomes absolute without a message.
  if ((shndx >= 0xffffff45 && shndx <= 0xfffffff0) || (shndx >= 0xfffffff3 && shndx <= 0xfffffffe))
    kov_report_error("%pB: Unable to handle section index %x in ELF symbol.  Using ABS instead.", file, shndx);
  *index = elf::SHN_ABS;
  return true;
}

// Turns one kov symbol into an ELF record, with every field set except st_name. False means an
// error that stops the whole table.
bool fill_record(kov_file* file, kov_symbol* s, work_record* w, bool name_section_symbols) {
  elf_output_state* out = elf_data(file)->output;
  bool elf_form = has_elf_form(s);
  const elf_symbol_record* form = elf_form ? &elf_symbol_of(s)->elf : nullptr;
  kov_symbol_flags f = s->flags;
  bool section_symbol = (f & KOV_SYM_SECTION_SYM) != 0;
  bool local_section_symbol = section_symbol && !elf_symbol_is_global(file, s);
  w->name_number = NO_NAME;
  // A local section symbol is normally written without a name, since readers can take it from the
  // section; name_section_symbols asks for the name anyway.
  if (!(local_section_symbol && !name_section_symbols) && s->name != nullptr && s->name[0] != '\0') {
    w->name_number = elf_strtab_add_string(out->symbol_names, s->name, false);
    if (w->name_number == ELF_STRTAB_FAILED) return false;
  }
  elf_symbol_record& r = w->elf;
  r = {};
  kov_section* sec = s->section;
  if (section_symbol || !kov_is_common_section(sec)) {
    uint64_t value = s->value;
    // Moves a symbol of an input section to its output section. Value 8 in a section placed at
    // offset 0x20 becomes 0x28, and in a linked image with the output section at 0x1000 the next
    // step makes it 0x1028.
    if (sec->output_section != nullptr && !kov_is_absolute_section(sec)) {
      value += sec->output_offset;
      sec = sec->output_section;
    }
    if (elf_is_linked_image(file)) value += sec->vma;
    r.st_value = value;
    uint32_t index;
    // Only an absolute symbol read from ELF can carry a reserved index or a table marker; all
    // others take the index of their section.
    if (!(form != nullptr && kov_is_absolute_section(sec) && absolute_symbol_index(file, *form, &index))) {
      index = elf_section_index_of(file, sec);
      if (index == SHN_NO_INDEX) {
        // A section that has no index in this file is replaced by the output's section of the same
        // name, if there is one.
        kov_section* same = kov_find_section_by_name(file, sec->name);
        if (same != nullptr) index = elf_section_index_of(file, same);
      }
      if (index == SHN_NO_INDEX) {
        kov_report_error("unable to find equivalent output section for symbol '%s' from section '%s'",
                         s->name != nullptr ? s->name : "<Local sym>", sec->name);
        kov_set_error(KOV_ERR_INVALID_OPERATION);
        return false;
      }
    }
    r.st_shndx = index;
    r.st_size = form != nullptr ? form->st_size : 0;
  } else {
    // For a common symbol ELF stores the alignment in st_value and the size in st_size. The
    // alignment read from the input is kept; without one it is guessed from the size: 16 for sizes
    // from 16 up, below that the next power of two, so size 5 gives 8.
    uint64_t alignment = form != nullptr && form->st_value != 0 ? form->st_value : 16;
    if (form == nullptr || form->st_value == 0)
      if (s->value < 16) alignment = uint64_t{1} << kov_ceil_log2(s->value);
    r.st_value = alignment;
    r.st_size = s->value;
    r.st_shndx = elf_section_index_of(file, sec);
  }
  // sec is the output section by now, so its thread-local flag decides the type, while info_of
  // looks at the symbol's original section for common and undefined.
  r.st_info = info_of(file, s, elf_type_of(file, s, sec, elf_form));
  if (form != nullptr) {
    // Visibility and the target's private bits have no kov flag, so they survive only by copying
    // them from the input record.
    r.st_other = form->st_other;
    r.st_target_internal = form->st_target_internal;
  }
  return true;
}

// The extension table takes part in the output only once its header has a name; otherwise section
// indices are written without it.
elf_shndx_entry* extension_table(kov_file* file) {
  elf_shndx_entry* e = elf_data(file)->symtab_shndx_list;
  return e != nullptr && e->header.sh_name != 0 ? e : nullptr;
}

}  // namespace

bool elf_symbol_is_global(kov_file* file, const kov_symbol* s) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (hooks->symbol_is_global != nullptr) return hooks->symbol_is_global(file, s);
  // Undefined and common symbols count as global by their section, because reading a global one
  // sets no KOV_SYM_GLOBAL flag for them.
  return (s->flags & (KOV_SYM_GLOBAL | KOV_SYM_WEAK | KOV_SYM_UNIQUE)) != 0 || kov_is_undefined_section(s->section) ||
         kov_is_common_section(s->section);
}

// Decides whether a section symbol stays out of the output; any other symbol is never ignored.
// Counting, placing and the section map all rely on this one answer, so it must not change between
// them.
bool elf_section_symbol_is_ignored(kov_file* file, const kov_symbol* s) {
  if ((s->flags & KOV_SYM_SECTION_SYM) == 0) return false;
  // Section symbols that nothing marked as in use are dropped.
  if ((s->flags & ELF_SYM_SECTION_IN_USE) == 0) return true;
  const kov_section* sec = s->section;
  if (sec == nullptr) return true;
  // The input record named a section, but the symbol ended up absolute, so there is no section
  // left for it to stand for.
  if (has_elf_form(s) && elf_symbol_of(s)->elf.st_shndx != 0 && kov_is_absolute_section(sec)) return true;
  if (sec->owner == file) return false;
  // A symbol of an input section can stand for the output section only if that input lies at its
  // very start; at any other offset it would name the wrong address.
  if (sec->output_section != nullptr && sec->output_section->owner == file && sec->output_offset == 0) return false;
  return !kov_is_absolute_section(sec);
}

uint32_t elf_output_symbol_index_of(kov_file* file, kov_symbol** pointer) {
  kov_symbol* s = *pointer;
  // Symbols placed by order_symbols have their index here. Another symbol for the same section,
  // such as an input's, takes the index of the section's representative and stores it, so the next
  // call ends at this line.
  if (s->user_data.i != 0) return static_cast<uint32_t>(s->user_data.i);
  elf_output_state* out = elf_data(file)->output;
  if ((s->flags & KOV_SYM_SECTION_SYM) != 0 && s->section != nullptr) {
    kov_section* sec = output_section_of(file, s->section);
    if (sec != nullptr && sec->owner == file && out->section_symbols != nullptr &&
        sec->index < out->section_symbol_count && out->section_symbols[sec->index] != nullptr) {
      s->user_data.i = out->section_symbols[sec->index]->user_data.i;
      if (s->user_data.i != 0) return static_cast<uint32_t>(s->user_data.i);
    }
  }
  // The caller must test for UINT32_MAX: a relocation refers to a symbol that was not written, and
  // no index can be given for it.
  kov_report_error("%pB: symbol `%s' required but not present", file, s->name != nullptr ? s->name : "");
  kov_set_error(KOV_ERR_NO_SYMBOLS);
  return UINT32_MAX;
}

namespace {

// The output's howto that means what old means in the file of its symbol. A plain word or PC-relative field (its
// own vector's generic howto of its size) becomes the output's generic howto of that size; any other type keeps
// its name, as the same processor's type in another class or byte order. Null when the output has no such type:
// a GOT or thread-pointer field must never become a plain word of the same size.
const kov_howto* same_meaning_howto(kov_file* file, kov_file* from, const kov_howto* old) {
  struct code_row {
    bool pc_relative;
    unsigned bits;
    kov_reloc_code code;
  };
  static constexpr code_row CODES[] = {
      {true, 8, KOV_RELOC_8_PCREL},   {true, 12, KOV_RELOC_12_PCREL}, {true, 16, KOV_RELOC_16_PCREL},
      {true, 24, KOV_RELOC_24_PCREL}, {true, 32, KOV_RELOC_32_PCREL}, {true, 64, KOV_RELOC_64_PCREL},
      {false, 8, KOV_RELOC_8},        {false, 14, KOV_RELOC_14},      {false, 16, KOV_RELOC_16},
      {false, 26, KOV_RELOC_26},      {false, 32, KOV_RELOC_32},      {false, 64, KOV_RELOC_64},
  };
  for (const code_row& row : CODES) {
    // No two rows share both size and PC-relative kind, so the first match is the only candidate.
    // If the old type is not its vector's generic type for that code, the search stops and the
    // name decides.
    if (row.pc_relative != (old->pc_relative != 0) || row.bits != old->bit_size) continue;
    // A symbol of no file has no table to tell the meaning: its size is all there is.
    if (from == nullptr || from->target->howto_for_code(from, row.code) == old)
      return file->target->howto_for_code(file, row.code);
    break;
  }
  if (old->name == nullptr) return nullptr;
  const kov_howto* named = file->target->howto_for_name(file, old->name);
  // The same name is not enough: the field must also have the same width and the same PC-relative
  // kind, or the stored addend would be read differently.
  if (named == nullptr || named->bit_size != old->bit_size || (named->pc_relative != 0) != (old->pc_relative != 0))
    return nullptr;
  return named;
}

}  // namespace

// Makes a relocation fit the output's target. If the symbol's file has the same target the type is
// kept; otherwise howto is replaced by one of equal meaning and the addend is adjusted. On failure
// the entry is left unchanged.
bool elf_validate_reloc(kov_file* file, kov_reloc_entry* reloc) {
  const kov_symbol* s = *reloc->symbol;
  if (s->owner != nullptr && s->owner->target == file->target) return true;
  const kov_howto* old = reloc->howto;
  const kov_howto* replacement = old != nullptr ? same_meaning_howto(file, s->owner, old) : nullptr;
  if (replacement == nullptr) {
    kov_report_error("%pB: %s unsupported", file, old != nullptr && old->name != nullptr ? old->name : "");
    kov_set_error(KOV_ERR_CANNOT_HANDLE);
    return false;
  }
  // The two types may differ in whether the field's own address is accounted for by the type or by
  // the addend. For address 0x10 and addend -4, going to a type with pc_relative_offset gives 0xc,
  // going away from one gives -0x14.
  if (old->pc_relative && old->pc_relative_offset != replacement->pc_relative_offset)
    reloc->addend += replacement->pc_relative_offset ? reloc->address : -reloc->address;
  reloc->howto = replacement;
  return true;
}

// Builds the symbol table, its extension table and the names in memory; nothing is written yet.
// elf_place_and_write_symbol_tables comes afterwards and uses the string table left in
// out->symbol_names.
bool elf_build_symbol_table(kov_file* file) {
  if (!order_symbols(file)) return false;
  elf_file_data* d = elf_data(file);
  elf_output_state* out = d->output;
  const elf_size_ops* ops = elf_size(file);
  uint64_t n = file->symbol_count;
  out->symbol_names = elf_strtab_create();
  if (out->symbol_names == nullptr) return false;
  elf_section_header& symtab = d->symtab_header;
  symtab.sh_type = elf::SHT_SYMTAB;
  symtab.sh_entsize = ops->symbol_size;
  // One entry more than there are symbols, for the null entry: 5 symbols of 24 bytes take 144
  // bytes.
  symtab.sh_size = ops->symbol_size * (n + 1);
  symtab.sh_addralign = uint64_t{1} << ops->log2_file_align;
  elf_section_header& strtab = d->strtab_header;
  elf_setup_string_table_header(file, &strtab);
  std::vector<work_record> records;
  records.resize(n + 1);
  symtab.contents = static_cast<uint8_t*>(kov_pool_zalloc(file, symtab.sh_size));
  if (symtab.contents == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  elf_shndx_entry* shndx = extension_table(file);
  if (shndx != nullptr) {
    elf_section_header& x = shndx->header;
    x.sh_type = elf::SHT_SYMTAB_SHNDX;
    x.sh_size = 4 * (n + 1);
    x.sh_addralign = 4;
    x.sh_entsize = 4;
    x.contents = static_cast<uint8_t*>(kov_pool_zalloc(file, x.sh_size));
    if (x.contents == nullptr) return false;
  }
  const elf_backend_hooks* hooks = elf_hooks(file);
  bool named = hooks->name_section_symbols != nullptr && hooks->name_section_symbols(file);
  // The null entry needs the mark explicitly, since resize leaves its number at 0, which would be
  // looked up as a string.
  records[0].name_number = NO_NAME;
  uint32_t locals = 0;
  for (uint64_t i = 1; i <= n; i++) {
    kov_symbol* s = file->output_symbols[i - 1];
    if (!fill_record(file, s, &records[i], named)) return false;
    // Ends as the index of the last local symbol. As the locals come first, sh_info becomes the
    // index of the first non-local one: 4 for 3 locals, and 1 when there are none.
    if (elf::st_bind(records[i].elf.st_info) == elf::STB_LOCAL) locals = static_cast<uint32_t>(i);
  }
  symtab.sh_info = locals + 1;
  // Offsets of strings are settled only here, so the records are encoded in a second pass. The
  // table's length is likewise read after this.
  elf_strtab_finalize(out->symbol_names);
  for (uint64_t i = 0; i <= n; i++) {
    work_record& w = records[i];
    w.elf.st_name = w.name_number == NO_NAME ? 0 : static_cast<uint32_t>(elf_strtab_offset_of(out->symbol_names, w.name_number));
    // Without an extension table the encoder gets a null slot; with one, each symbol has its 4
    // bytes at the same index.
    void* slot = shndx != nullptr ? shndx->header.contents + i * 4 : nullptr;
    ops->encode_symbol(file, &w.elf, symtab.contents + i * ops->symbol_size, slot);
  }
  strtab.sh_size = elf_strtab_length(out->symbol_names);
  return true;
}

// Fills the fixed fields of a string table header. Size and file offset are not touched: the size
// is known once the names are finalized, the offset once the table is placed.
void elf_setup_string_table_header(kov_file* file, elf_section_header* h) {
  h->sh_type = elf::SHT_STRTAB;
  h->sh_flags = elf_hooks(file)->string_section_flags;
  h->sh_addr = 0;
  h->sh_link = h->sh_info = 0;
  h->sh_addralign = 1;
  h->sh_entsize = 0;
}

bool elf_place_and_write_symbol_tables(kov_file* file) {
  elf_file_data* d = elf_data(file);
  elf_output_state* out = d->output;
  // Places the tables one after another from the next free offset and moves that offset past them.
  // Only the strings are written here; the symbol table and its extension stay in their headers'
  // contents.
  uint64_t f = out->next_file_offset;
  f = elf_place_section_header(&d->symtab_header, f, true);
  elf_shndx_entry* shndx = extension_table(file);
  if (shndx != nullptr && shndx->header.sh_size != 0) f = elf_place_section_header(&shndx->header, f, true);
  f = elf_place_section_header(&d->strtab_header, f, true);
  out->next_file_offset = f;
  // The offset is checked before the cast to the signed seek position, and a failed check or seek
  // skips the write.
  bool ok = d->strtab_header.sh_offset <= static_cast<uint64_t>(INT64_MAX) &&
            kov_io_seek(file, static_cast<int64_t>(d->strtab_header.sh_offset), SEEK_SET) == 0 &&
            elf_strtab_write(file, out->symbol_names);
  // The string table is released whether or not the write worked, and the pointer is cleared, so
  // the names must be built again before another call.
  elf_strtab_destroy(out->symbol_names);
  out->symbol_names = nullptr;
  return ok;
}
