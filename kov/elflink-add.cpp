// Adding the symbols of an ELF object or shared library to a link: .dynamic, versions, resolution and dynamic symbols.
#include "kov/elflink.h"

#include "kov/merge.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Takes one input file and enters its global symbols in the link's hash table, then records which
// of them the output must export or import. An object_adder holds the state for one file, and its
// run method calls the steps in a fixed order: check the input, read .dynamic, read symbols and
// versions, then resolve the globals one by one. An as-needed library is added on trial: a
// snapshot of the table is taken first and is put back if no symbol of the library turned out to
// be used. Later passes work on the finished entries, for plug-in references, version aliases,
// weak aliases and stabs. The remaining functions search the list of needed libraries and release
// the merge state kept in the link table.
constexpr const char WARNING_PREFIX[] = ".zul.warning.";

// A null file counts as no plug-in input, so a caller can pass the old file of a merge result
// without testing it.
bool is_plugin_input(const kov_file* file) { return file != nullptr && (file->flags & KOV_FILE_PLUGIN) != 0; }

// Returns the entry that holds the real state behind indirect and warning links, or null if the
// chain ends in null. The step limit makes the walk end even when links form a loop.
kov_link_symbol_entry* follow_generic(kov_link_symbol_entry* e) {
  for (unsigned steps = 0; e != nullptr && (e->state == LINK_SYM_INDIRECT || e->state == LINK_SYM_WARNING) &&
                           steps < (1u << 24);
       ++steps)
    e = e->u.indirect.target;
  return e;
}

bool collect_flag(const elf_backend_hooks* bed) { return (bed->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0; }

// Appends an entry at the end of a needed or run-path list.
void append_needed(elf_needed_entry** list, elf_needed_entry* entry) {
  while (*list != nullptr) list = &(*list)->next;
  *list = entry;
}

char* pool_copy(kov_file* file, const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(kov_pool_alloc(file, n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// The state of adding one input file.
struct object_adder {
  kov_file* file;
  kov_link_info* info;
  const elf_backend_hooks* bed;
  elf_file_data* data;
  elf_link_table* table;  // null when the link's table is not an ELF table
  bool shared;
  // True when the first section is marked as just-symbols. run sets it after the warning sections
  // are handled and before make_dynamic_sections_for_object, which reads it.
  bool symbols_only = false;
  // True once the library is known to be needed by the output. It starts true for a library with
  // none of the three class bits tested in read_shared_library_dynamic; otherwise settle_needed
  // turns it on at the first real use.
  bool add_needed = false;

  const elf_section_header* symtab = nullptr;
  // Index in the symbol table of the first symbol read. Slot i of symbols and of
  // data->symbol_entries stands for symbol first_global + i, while version_words is indexed from
  // symbol 0.
  uint64_t first_global = 0;
  uint64_t global_count = 0;
  elf_heap_ptr<elf_symbol_record> symbols;
  elf_heap_ptr<uint8_t> version_words;
  uint64_t version_word_count = 0;
  // Owned here until run hands it to the restore or drop call. The destructor frees it only on an
  // early failure.
  elf_as_needed_snapshot* snapshot = nullptr;
  // Head of a chain, linked through the entries' alias field, of weak data definitions seen in
  // this library. elf_link_weak_aliases gets it once all globals are in.
  elf_link_entry* pending_weak = nullptr;
  // Entries already on the pending_weak chain. The last one has a null alias, just like an entry
  // that was never added, so the field alone cannot tell them apart.
  std::unordered_set<const elf_link_entry*> pending_members;
  std::vector<elf_link_entry*> non_default_versions;

  object_adder(kov_file* f, kov_link_info* i)
      : file(f), info(i), bed(elf_hooks(f)), data(elf_data(f)), table(elf_link_table_of(i)),
        shared(elf_is_shared_library(f)) {}
  ~object_adder() {
    if (snapshot != nullptr) elf_free_as_needed_snapshot(snapshot);
  }
  // The snapshot is held by a raw pointer, so a copy would free it a second time.
  object_adder(const object_adder&) = delete;
  object_adder& operator=(const object_adder&) = delete;

  bool run();

  bool check_shared_library_input();
  void warn_alternate_machine();
  bool add_warning_sections();
  bool make_dynamic_sections_for_object();
  bool read_shared_library_dynamic(bool* already_loaded);
  bool read_globals();
  bool read_versions();
  bool check_version_offset();
  bool add_globals();
  bool add_global(uint64_t i);
  bool note_plugin_references();
  bool alias_non_default_versions();
  bool merge_stabs_sections();
  bool note_loaded_library();

  // Per-symbol helpers.
  bool versioned_name(uint64_t index, const elf_symbol_record& sym, const kov_section* section, const char** name,
                      unsigned* version_number);
  void check_common_alignment(elf_link_entry* h, const char* name, const kov_section* section, uint64_t value,
                              const elf_symbol_record& sym, const elf_merge_result& r, bool common);
  bool settle_needed(elf_link_entry* h, const char* name, const elf_merge_result& r, bool definition,
                     bool dynamic_wanted);
};

// Must run first: for a shared library it establishes that table is not null and that
// info->output_file exists with the same target. The later shared-library steps use table without
// testing it again.
bool object_adder::check_shared_library_input() {
  if (!shared) return true;
  if (elf_output_is_relocatable(info)) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  if (table == nullptr || info->output_file == nullptr || file->target != info->output_file->target) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  return true;
}

// Warns and never fails. A zero alternate code means the back end has none, and a machine that
// matches neither alternate passes here without a message.
void object_adder::warn_alternate_machine() {
  if (!info->warn_alternate_em) return;
  int machine = data->header.e_machine;
  if (machine == bed->machine_number) return;
  if ((bed->alt_machine_code_1 != 0 && machine == bed->alt_machine_code_1) ||
      (bed->alt_machine_code_2 != 0 && machine == bed->alt_machine_code_2))
    kov_report_error("alternate ELF machine code found (%d) in %pB, expecting %d", machine, file,
                     bed->machine_number);
}

// A section ".zul.warning.NAME" holds the text the linker prints when NAME is used.
bool object_adder::add_warning_sections() {
  // sizeof counts the terminating NUL, so one is taken off. With 13 characters skipped,
  // ".zul.warning.gets" gives the symbol name "gets".
  constexpr size_t prefix = sizeof WARNING_PREFIX - 1;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->name == nullptr || std::strncmp(s->name, WARNING_PREFIX, prefix) != 0) continue;
    const char* name = s->name + prefix;
    if (shared) {
      // If the link already has a definition of this name, the library's own will not be the one
      // in use, so its warning is left out. The lookup creates no entry.
      kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, name, false, false, true);
      if (e != nullptr && (e->state == LINK_SYM_DEFINED || e->state == LINK_SYM_DEFINED_WEAK)) continue;
    }
    // The size comes from the input, so it is checked against the file before memory is sized from
    // it. The upper limit also keeps size + 1 from wrapping.
    if (s->size >= UINT32_MAX || !kov_section_size_within_file(file, s, s->size)) return false;
    auto* text = static_cast<char*>(kov_pool_alloc(file, s->size + 1));
    if (text == nullptr || !kov_read_section_contents(file, s, text, 0, s->size)) return false;
    // Section contents need not end in a NUL, so one is added in the extra byte allocated above.
    text[s->size] = '\0';
    if (!_kov_generic_link_add_one_symbol(info, file, name, KOV_SYM_WARNING, s, 0, text, false, collect_flag(bed),
                                          nullptr))
      return false;
    if (elf_output_is_executable(info)) {
      // The text lives in the link now; the section itself has nothing left to give the output.
      s->size = 0;
      // The size can be cleared only now, after the text has been read, because the read above
      // depends on it.
      s->flags |= KOV_SEC_EXCLUDE;
    }
  }
  return true;
}

// A position-independent output, or a static one asked to export symbols without an interpreter, needs the dynamic
// sections even when no shared library is linked; a shared library added before any object left them to the first
// object that can hold them.
bool object_adder::make_dynamic_sections_for_object() {
  // Does nothing once the sections exist, so it can run for each object. A request left over from
  // a shared library is tried first, and only if this file can hold the sections; otherwise the
  // kind of output decides.
  if (shared || symbols_only || table == nullptr || table->dynamic_sections_made) return true;
  if (table->dynamic_sections_wanted && elf_link_can_hold_dynamic_sections(file, table))
    return elf_link_ensure_dynamic_sections(file, info);
  bool wanted = elf_output_is_pic(info) ||
                (!elf_output_is_relocatable(info) && info->nointerp && (info->export_dynamic || info->dynamic));
  // An object of another target cannot hold the output's dynamic sections. That is no error here,
  // and a later object may still do so.
  if (!wanted || info->output_file == nullptr || file->target != info->output_file->target) return true;
  return elf_link_ensure_dynamic_sections(file, info);
}

// Reads the library's .dynamic section into the link's lists, settles the name it is known by, and
// reports through already_loaded whether a library of that name is in the link already. In that
// case run stops with success and adds none of its symbols.
bool object_adder::read_shared_library_dynamic(bool* already_loaded) {
  *already_loaded = false;
  if (symbols_only) kov_internal_abort(__FILE__, __LINE__, "elf_link_add_object_symbols");
  unsigned library_class = data->dyn_lib_class;
  add_needed = (library_class & (DYNLIB_AS_NEEDED | DYNLIB_BY_DT_NEEDED | DYNLIB_NO_NEEDED)) == 0;

  const char* soname = nullptr;
  const char* audit = nullptr;
  elf_needed_entry* runpath = nullptr;
  elf_needed_entry* rpath = nullptr;
  if (kov_section* s = kov_find_section_by_name(file, ".dynamic"); s != nullptr) {
    uint8_t* raw = nullptr;
    if (!kov_read_whole_section(file, s, &raw)) {
      // The read may have stored a buffer even though it failed, and contents does not own it yet,
      // so it is freed by hand.
      std::free(raw);
      return false;
    }
    elf_heap_ptr<uint8_t> contents(raw);
    // The header's sh_link names the string table that the offsets in .dynamic refer to. Index 0
    // is the null section header in ELF and cannot be .dynamic, so it is refused with the
    // out-of-range ones.
    int32_t index = elf_section_data(s)->index;
    if (index <= 0 || static_cast<uint32_t>(index) >= data->section_count) return false;
    unsigned strings = data->section_headers[index]->sh_link;
    const elf_size_ops* ops = elf_size(file);
    auto string_at = [&](uint64_t offset) -> const char* {
      // The string lookup takes a 32-bit offset. A larger d_val is refused, because cutting it
      // down would silently pick a different string.
      return offset <= UINT32_MAX ? elf_get_section_string(file, strings, static_cast<uint32_t>(offset)) : nullptr;
    };
    auto new_entry = [&](const char* text) -> elf_needed_entry* {
      auto* e = static_cast<elf_needed_entry*>(kov_pool_zalloc(file, sizeof(elf_needed_entry)));
      if (e == nullptr) return nullptr;
      // The owner matters later: elf_on_needed_list looks at its class to decide whether this
      // entry counts.
      e->owner = file;
      e->name = pool_copy(file, text);
      return e->name != nullptr ? e : nullptr;
    };
    // Every whole entry counts: a DT_NULL does not end the walk.
    for (uint64_t at = 0; contents != nullptr && s->size >= ops->dyn_size && at <= s->size - ops->dyn_size;
         at += ops->dyn_size) {
      // The loop bound ignores a partial entry at the end. With 16-byte entries and a 40-byte
      // section, the offsets 0 and 16 are read, and 32 is past the limit of 24. Testing the size
      // first keeps the subtraction from wrapping.
      elf_dyn_record dyn{};
      ops->decode_dyn(file, contents.get() + at, &dyn);
      switch (dyn.d_tag) {
        case elf::DT_SONAME:
          if ((soname = string_at(dyn.d_val)) == nullptr) return false;
          break;
        case elf::DT_NEEDED:
        case elf::DT_RUNPATH:
        case elf::DT_RPATH: {
          // Once a DT_RUNPATH has been seen, later DT_RPATH entries are dropped. One that came
          // earlier is in the rpath list and loses when the lists are compared after the walk, so
          // the order of the entries does not matter.
          if (dyn.d_tag == elf::DT_RPATH && runpath != nullptr) break;
          const char* text = string_at(dyn.d_val);
          elf_needed_entry* e = text != nullptr ? new_entry(text) : nullptr;
          if (e == nullptr) return false;
          // Needed names go on the link-wide list at once, while run paths are gathered locally
          // because the choice between the two kinds must wait for the end of the walk.
          if (dyn.d_tag == elf::DT_NEEDED) append_needed(&table->needed_list, e);
          else append_needed(dyn.d_tag == elf::DT_RUNPATH ? &runpath : &rpath, e);
          break;
        }
        case elf::DT_AUDIT:
          if ((audit = string_at(dyn.d_val)) == nullptr) return false;
          break;
        case elf::DT_FLAGS_1: data->is_pie = (dyn.d_val & elf::DF_1_PIE) != 0 ? 1 : 0; break;
        default: break;
      }
    }
  }
  // DT_RUNPATH supersedes DT_RPATH.
  append_needed(&table->runpath_list, runpath != nullptr ? runpath : rpath);

  // Sections the loader keeps read-only after relocation count as read-only data.
  if (data->segment_headers != nullptr) {
    unsigned opb = elf_octets_per_byte(file);
    if (opb == 0) opb = 1;
    for (uint32_t i = data->header.e_phnum; i-- > 0;) {
      const elf_segment_header& ph = data->segment_headers[i];
      if (ph.p_type != elf::PT_ZUL_RELRO) continue;
      for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
        if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
        uint64_t start = s->vma * opb;
        // Tests that the section lies wholly inside the segment, written without a sum that could
        // overflow. For a segment at 0x3000 of size 0x1000, a section at 0x3e00 of size 0x200
        // passes, since 0xe00 <= 0xe00; with size 0x201 it fails, since 0xe00 > 0xdff.
        if (start >= ph.p_vaddr && s->size <= ph.p_memsz && start - ph.p_vaddr <= ph.p_memsz - s->size)
          s->flags |= KOV_SEC_READONLY;
      }
      break;
    }
  }
  // No section of a shared library reaches the output.
  kov_sections_reset(file);

  // The soname wins, then a name already set on the file, then the file's own name. An empty
  // string counts as no name at each step.
  if (soname != nullptr && soname[0] != '\0') data->dt_name = soname;
  else if (data->dt_name == nullptr || data->dt_name[0] == '\0') data->dt_name = file->name;
  for (elf_loaded_library* l = table->loaded_libraries; l != nullptr; l = l->next) {
    const char* other = elf_data(l->file)->dt_name;
    if (other != nullptr && data->dt_name != nullptr && std::strcmp(other, data->dt_name) == 0) {
      *already_loaded = true;
      return true;
    }
  }
  // A library not yet known to be needed asks for no dynamic sections here; settle_needed does so
  // if a symbol is used.
  if (add_needed && !elf_link_want_dynamic_sections(file, info)) return false;
  data->dt_audit = audit;
  return true;
}

// Picks the table, works out which symbols are global, and prepares one entry slot for each. In
// ELF, sh_info is the index of the first non-local symbol: a table of 240 bytes with 24-byte
// symbols and sh_info 4 gives first_global 4 and global_count 6. With no globals it succeeds early
// and allocates nothing.
bool object_adder::read_globals() {
  bool use_dynamic = shared && data->dynsym_index != 0;
  symtab = use_dynamic ? &data->dynsym_header : &data->symtab_header;
  const elf_size_ops* ops = elf_size(file);
  uint64_t symbol_count = symtab->sh_size / ops->symbol_size;
  // When the locals are not sorted before the globals, sh_info cannot be relied on, so the whole
  // table is read and add_global skips the locals.
  first_global = data->bad_symtab ? 0 : symtab->sh_info;
  global_count = first_global < symbol_count ? symbol_count - first_global : 0;
  if (global_count == 0) return true;
  // Reading the symbols checks that the table lies within the file before anything is sized from it.
  symbols.reset(kov_elf_get_elf_syms(file, symtab, global_count, first_global, nullptr, nullptr, nullptr));
  if (symbols == nullptr) return false;
  if (data->symbol_entries == nullptr) {
    uint64_t bytes;
    if (__builtin_mul_overflow(global_count, sizeof(elf_link_entry*), &bytes)) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
    // The zeroed array leaves a null in each slot whose symbol adds no entry, and readers such as
    // note_plugin_references test for that.
    data->symbol_entries = static_cast<elf_link_entry**>(kov_pool_zalloc(file, bytes));
    if (data->symbol_entries == nullptr) return false;
  }
  return true;
}

bool object_adder::read_versions() {
  if (!shared) return true;
  if (!elf_load_version_records(file, info->default_imported_symbol_version)) return false;
  if (data->versym_index == 0) return true;
  const elf_section_header& h = data->versym_header;
  // The range is checked before the allocation, so a wrong size in the header cannot ask for more
  // memory than the file has bytes.
  if (!elf_range_within_file(h.sh_offset, h.sh_size, kov_io_file_size(file))) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  // One 16-bit word belongs to each dynamic symbol, counted from symbol 0 with the locals
  // included. An odd last byte is not counted.
  version_word_count = h.sh_size / 2;
  if (h.sh_size == 0) return true;
  version_words.reset(static_cast<uint8_t*>(kov_heap_alloc(h.sh_size)));
  return version_words != nullptr && elf_link_read_at(file, h.sh_offset, version_words.get(), h.sh_size);
}

bool object_adder::check_version_offset() {
  // Without version words there is nothing to check. Otherwise the first global must have a word;
  // a table that ends later is caught symbol by symbol in versioned_name.
  if (version_words == nullptr || first_global < version_word_count) return true;
  kov_report_error("%pB: invalid version offset %lx (max %lx)", file, static_cast<unsigned long>(first_global),
                   static_cast<unsigned long>(version_word_count));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// The name a symbol is entered under: its own, or with the version it has in the library appended.
bool object_adder::versioned_name(uint64_t index, const elf_symbol_record& sym, const kov_section* section,
                                  const char** name, unsigned* version_number) {
  // A definition in version 2 named "foo" becomes "foo@@V", where V is version_defs[1].name; if
  // hidden it becomes "foo@V". An undefined symbol takes the name of the needed version with a
  // matching vna_other and has a single '@'. Visible symbols with version 0 or 1, and visible
  // absolute symbols that are not functions, keep their plain name.
  unsigned iver;
  if (version_words == nullptr) {
    iver = info->default_imported_symbol_version ? data->version_def_count : 0;
  } else if (first_global + index >= version_word_count) {
    kov_report_error("%pB: not enough version information", file);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  } else {
    uint16_t word = 0;
    elf_decode_versym(file, version_words.get() + (first_global + index) * 2, &word);
    iver = word;
  }
  // The word packs the number and a hidden bit: 0x8002 is version 2, hidden.
  unsigned number = iver & elf::VERSYM_VERSION;
  bool hidden = (iver & elf::VERSYM_HIDDEN) != 0;
  *version_number = number;
  unsigned type = elf::st_type(sym.st_info);
  if (!hidden && !(number > 1 && (!kov_is_absolute_section(section) || elf_file_type_is_function(file, type))))
    return true;

  const char* version = nullptr;
  bool defined = sym.st_shndx != elf::SHN_UNDEF;
  if (defined) {
    // Version numbers start at 1 and index the array at number - 1, so a number equal to the count
    // is still valid.
    if (number > data->version_def_count) {
      kov_report_error("%pB: %s: invalid version %u (max %d)", file, *name, number,
                       static_cast<int>(data->version_def_count));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (number > 1) {
      version = data->version_defs[number - 1].name;
      if (version == nullptr) {
        kov_report_error("%pB: %s: invalid version %u (max %d)", file, *name, number,
                         static_cast<int>(data->version_def_count));
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
    } else {
      // A hidden definition with version 0 or 1 gets an empty version, which gives "foo@". That
      // keeps it apart from the plain "foo" that other files refer to.
      version = "";
    }
  } else {
    for (elf_version_need* n = data->version_needs; n != nullptr && version == nullptr; n = n->next)
      for (elf_version_need_aux* a = n->aux; a != nullptr; a = a->next)
        if (a->vna_other == number) {
          version = a->name;
          break;
        }
    if (version == nullptr) {
      kov_report_error("%pB: %s: invalid needed version %d", file, *name, static_cast<int>(number));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
  }
  std::string full = *name;
  full += '@';
  if (defined && !hidden) full += '@';
  full += version;
  // The name may become the key of a hash entry, so it is stored in the hash table's own pool and
  // lasts as long as the table does.
  auto* stored = static_cast<char*>(kov_hash_pool_alloc(&info->hash->table, full.size() + 1));
  if (stored == nullptr) return false;
  std::memcpy(stored, full.c_str(), full.size() + 1);
  *name = stored;
  return true;
}

// A common symbol asks for more alignment than the definition that meets it gives.
void object_adder::check_common_alignment(elf_link_entry* h, const char* name, const kov_section*, uint64_t,
                                          const elf_symbol_record& sym, const elf_merge_result& r, bool common) {
  // Applies only when a common symbol met a definition, in either order: r.old_alignment is
  // nonzero when the old one was common, and common is true when the new one is. If the entry is
  // still common, the alignments were simply combined.
  if (!(r.old_alignment != 0 || common) || h->base.state == LINK_SYM_COMMON) return;
  if (!elf_entry_is_defined(h)) {
    kov_assertion_failed(__FILE__, __LINE__);
    return;
  }
  kov_section* def_section = h->base.u.defined.section;
  uint32_t low = static_cast<uint32_t>(h->base.u.defined.value);
  // The low zero bits of the value give the alignment of the offset, and value 0 sets no limit of
  // its own. For value 0x18 in a section of power 4, the result is min(4, 3) = 3, or 8 bytes. A
  // common symbol asking for 16 bytes has power 4, so it draws the warning.
  unsigned symbol_alignment = low == 0 ? ~0u : static_cast<unsigned>(__builtin_ctz(low));
  unsigned normal = symbol_alignment;
  if (def_section != nullptr && def_section->owner != nullptr &&
      (def_section->owner->flags & (KOV_FILE_DYNAMIC | KOV_FILE_PLUGIN)) == 0)
    normal = std::min<unsigned>(def_section->alignment_power, symbol_alignment);
  unsigned common_alignment;
  kov_file* common_file;
  kov_file* normal_file;
  if (r.old_alignment != 0) {
    common_alignment = r.old_alignment;
    common_file = r.old_file;
    normal_file = file;
  } else {
    // For a common symbol in ELF, st_value holds the alignment in bytes, not an address.
    common_alignment = kov_ceil_log2(sym.st_value);
    common_file = file;
    normal_file = r.old_file;
  }
  if (normal >= common_alignment || common_file == nullptr) return;
  if (normal_file == nullptr)
    kov_report_error("warning: alignment %u of common symbol `%s' in %pB is greater than the alignment (%u) of its "
                     "section %pA",
                     1u << (common_alignment & 31), name, common_file, 1u << (normal & 31), def_section);
  else
    kov_report_error("warning: alignment %u of symbol `%s' in %pB is smaller than %u in %pB", 1u << (normal & 31),
                     name, normal_file, 1u << (common_alignment & 31), common_file);
}

// A definition of this library is used: the library becomes needed (a DT_NEEDED entry in the output).
bool object_adder::settle_needed(elf_link_entry* h, const char* name, const elf_merge_result& r, bool definition,
                                 bool dynamic_wanted) {
  // A library that is already needed, or a symbol it does not define, settles nothing.
  if (!shared || add_needed || !r.matched || !definition || h->base.state == LINK_SYM_INDIRECT) return true;
  // Three kinds of use count: a strong reference from an object to a symbol wanted in the dynamic
  // table, a strong reference from plug-in input while its symbols are still being read, and, for
  // an as-needed library, a strong reference from another library when the needed list does not
  // already cover this one.
  bool used = (dynamic_wanted && h->strong_object_reference) ||
              (is_plugin_input(r.old_file) && h->strong_plugin_reference && !info->all_plugin_symbols_read) ||
              (h->strong_shared_reference && (data->dyn_lib_class & DYNLIB_AS_NEEDED) != 0 &&
               !elf_on_needed_list(data->dt_name, table->needed_list, nullptr));
  if (!used) return true;
  if (info->callbacks->report_map_info != nullptr) info->callbacks->report_map_info("%!", data->dt_name, r.old_file, name);
  // With this bit set the library may not be added on its own account, so the use is reported as
  // an undefined reference and the link step fails.
  if (r.old_file != nullptr && (data->dyn_lib_class & DYNLIB_NO_NEEDED) != 0) {
    kov_report_error("%pB: undefined reference to symbol '%s'", r.old_file, name);
    kov_set_error(KOV_ERR_DSO_MISSING);
    return false;
  }
  // Clearing the bit is what makes run keep the symbols: it tests the same bit after the loop to
  // choose between restoring and dropping the snapshot.
  data->dyn_lib_class &= ~DYNLIB_AS_NEEDED;
  if (!elf_link_want_dynamic_sections(file, info)) return false;
  add_needed = true;
  return true;
}

// Resolves one global. It finds the symbol's section and name, merges it with what the table
// holds, adds it, and then updates flags, size, type and dynamic state on the resulting entry. The
// copy sym may be changed on the way, and later steps rely on the changed form.
bool object_adder::add_global(uint64_t i) {
  elf_symbol_record sym = symbols.get()[i];
  uint64_t value = sym.st_value;
  kov_symbol_flags flags = 0;
  bool common = bed->is_common_definition != nullptr ? bed->is_common_definition(&sym)
                                                     : elf_is_common_symbol_default(&sym);
  // With common definitions inhibited, the symbol is handled as a plain undefined reference from
  // here on.
  if (common && info->inhibit_common_definition) {
    sym.st_shndx = elf::SHN_UNDEF;
    common = false;
  }

  switch (unsigned bind = elf::st_bind(sym.st_info)) {
    case elf::STB_LOCAL: {
      // With an unsorted table, locals are expected in the range and skipped. Otherwise one past
      // sh_info breaks the ELF order: fatal for an object, reported and skipped for a shared
      // library.
      if (data->bad_symtab) return true;
      const char* table_name = elf_get_section_string(file, data->header.e_shstrndx, symtab->sh_name);
      kov_report_error("%pB: %s local symbol at index %lu (>= sh_info of %lu)", file,
                       table_name != nullptr ? table_name : "", static_cast<unsigned long>(first_global + i),
                       static_cast<unsigned long>(first_global));
      if (shared) return true;
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    case elf::STB_GLOBAL:
      // An undefined or common global leaves the flags at 0, and its section tells the generic
      // code what it is.
      if (sym.st_shndx != elf::SHN_UNDEF && !common) flags = KOV_SYM_GLOBAL;
      break;
    case elf::STB_WEAK: flags = KOV_SYM_WEAK; break;
    case elf::STB_ZUL_UNIQUE: flags = KOV_SYM_UNIQUE; break;
    default: (void)bind; break;
  }

  kov_section* sec;
  bool discarded = false;
  if (sym.st_shndx == elf::SHN_UNDEF) {
    sec = &kov_undefined_section;
  } else if (sym.st_shndx == elf::SHN_ABS) {
    sec = &kov_absolute_section;
  } else if (sym.st_shndx == elf::SHN_COMMON) {
    sec = &kov_common_section;
    // The value passed on for a common symbol is its size. Its alignment stays in sym.st_value,
    // where the alignment steps below read it.
    value = sym.st_size;
  } else {
    sec = elf_section_for_index(file, sym.st_shndx);
    if (sec == nullptr && sym.st_shndx < elf::SHN_LORESERVE && sym.st_shndx >= data->section_count) {
      // A definition in a section the file does not have: taking it as absolute would give it a made-up value.
      kov_report_error("%pB: symbol number %lu has section index %u, past the file's %u sections", file,
                       static_cast<unsigned long>(first_global + i), sym.st_shndx, data->section_count);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    // What is left without a section here, such as a reserved index, stands as absolute unless the
    // back-end hook below picks another section.
    if (sec == nullptr) {
      sec = &kov_absolute_section;
    } else if (kov_is_discarded_section(sec)) {
      // Defined in a section the link dropped: only a reference remains.
      sec = &kov_undefined_section;
      sym.st_shndx = elf::SHN_UNDEF;
      discarded = true;
    } else if (elf_is_linked_image(file)) {
      // A linked image stores addresses, while the table keeps offsets into the section: an
      // address of 0x4010 in a section at 0x4000 becomes 0x10.
      value -= sec->vma;
    }
  }

  const char* name = elf_get_section_string(file, symtab->sh_link, sym.st_name);
  if (name == nullptr) return false;

  unsigned type = elf::st_type(sym.st_info);
  if (sym.st_shndx == elf::SHN_COMMON && is_plugin_input(file)) {
    kov_section* s = kov_find_section_by_name(file, "COMMON");
    if (s == nullptr)
      s = kov_add_new_section_flags(file, "COMMON",
                                    KOV_SEC_ALLOC | KOV_SEC_IS_COMMON | KOV_SEC_KEEP | KOV_SEC_EXCLUDE);
    if (s == nullptr) return false;
    sec = s;
  } else if (sym.st_shndx == elf::SHN_COMMON && type == elf::STT_TLS && !elf_output_is_relocatable(info)) {
    kov_section* s = kov_find_section_by_name(file, ".tcommon");
    if (s == nullptr)
      s = kov_add_new_section_flags(
          file, ".tcommon", KOV_SEC_ALLOC | KOV_SEC_THREAD_LOCAL | KOV_SEC_IS_COMMON | KOV_SEC_LINKER_CREATED);
    if (s == nullptr) return false;
    sec = s;
  } else if (bed->on_add_symbol != nullptr) {
    // The hook may replace the name, flags, section and value, which is why definition is worked
    // out only after it. Setting the name to null drops the symbol. Neither of the two common
    // cases above reaches the hook.
    if (!bed->on_add_symbol(file, info, &sym, &name, &flags, &sec, &value)) return false;
    if (name == nullptr) return true;
  }
  if (sec == nullptr) kov_internal_abort(__FILE__, __LINE__, "elf_link_add_object_symbols");
  if (type == elf::STT_TLS && sec->info_type == KOV_SEC_INFO_JUST_SYMS) return true;

  // A common symbol is neither a definition nor undefined here; the steps below test for it
  // separately.
  bool definition = !kov_is_undefined_section(sec) && !kov_is_common_section(sec);
  elf_merge_result r;
  r.type_change_ok = (bed->option_bits & elf_option::ALLOW_TYPE_CHANGE) != 0;
  unsigned version_number = 0;
  kov_link_symbol_entry* slot = nullptr;
  if (table != nullptr) {
    if (!versioned_name(i, sym, sec, &name, &version_number)) return false;
    // Only the low two bits of st_other hold the visibility, so the rest is kept: 0x60 becomes
    // 0x62. Internal visibility is stricter than hidden and is left alone.
    if (!shared && file->no_export && sym.st_shndx != elf::SHN_UNDEF && elf::st_visibility(sym.st_other) != elf::STV_INTERNAL)
      sym.st_other = static_cast<uint8_t>((sym.st_other & ~3u) | elf::STV_HIDDEN);
    // The merge must come before the generic add, since it compares the new symbol with the entry
    // as it stood and may change the section and value that are then added.
    if (!elf_merge_link_symbol(file, info, name, &sym, &sec, &value, &r, true, true)) return false;
    if (r.skip) {
      // The symbol adds nothing, but the file's relocations still name it: they reach the entry that stands.
      if (r.entry != nullptr) data->symbol_entries[i] = elf_follow_links(r.entry);
      return true;
    }
    // If another file overrides this one, the symbol no longer counts as this file's definition in
    // any of the steps below.
    if (r.overriding_file != nullptr && r.matched) definition = false;
    if (shared && data->version_def_count > 0 && version_number > 1 && definition &&
        version_number <= data->version_def_count)
      elf_follow_links(r.entry)->version.def = &data->version_defs[version_number - 1];
    // Passing this entry on makes the generic add work on the one the merge chose.
    slot = &r.entry->base;
  }

  kov_file* adder = r.overriding_file != nullptr ? r.overriding_file : file;
  if (!_kov_generic_link_add_one_symbol(info, adder, name, flags, sec, value, nullptr, false, collect_flag(bed), &slot))
    return false;
  kov_link_symbol_entry* named = slot;
  // named is the entry for the name as written, and real is where its links lead. Relocations of
  // this file must reach the real one, so that goes into the slot.
  kov_link_symbol_entry* real = follow_generic(named);
  data->symbol_entries[i] = elf_entry(real);
  if (table == nullptr) {
    if (real != nullptr && real->state == LINK_SYM_COMMON && real->u.common.info != nullptr &&
        (common || kov_is_common_section(sec))) {
      // st_value is a byte count and the entry stores a power of two, so 16 becomes 4. A common
      // section outside the ELF convention gives its own power directly.
      uint32_t alignment = common ? kov_ceil_log2(sym.st_value) : sec->alignment_power;
      real->u.common.info->alignment_power = alignment;
    }
    return true;
  }
  elf_link_entry* h = elf_entry(real);
  elf_link_entry* hi = elf_entry(named);
  if (discarded) h->symbol_index = ELF_SYMBOL_INDEX_DISCARDED;

  bool weak = elf::st_bind(sym.st_info) == elf::STB_WEAK;
  // Only data matters here, and insert reports whether the entry is new. Linking an entry in twice
  // would close the chain into a loop.
  if (shared && definition && weak && !elf_file_type_is_function(file, type) && h->alias == nullptr &&
      pending_members.insert(h).second) {
    h->alias = pending_weak;
    pending_weak = h;
  }

  if ((common || kov_is_common_section(sec)) && h->base.state == LINK_SYM_COMMON && h->base.u.common.info != nullptr) {
    uint32_t alignment = common ? kov_ceil_log2(sym.st_value) : sec->alignment_power;
    // Two common symbols share one allocation, so the stricter of the old and new alignments must
    // hold.
    h->base.u.common.info->alignment_power = std::max(alignment, r.old_alignment);
  }

  // What the input says of the symbol.
  if (is_plugin_input(file)) {
    if (!definition && !weak) h->strong_plugin_reference = 1;
  } else if (!shared) {
    if (!definition) {
      h->referenced_by_object = 1;
      if (!weak) h->strong_object_reference = 1;
    } else {
      h->defined_by_object = 1;
      // An object's definition takes over from the library's. The library still uses the symbol,
      // so it is now recorded as referencing it.
      if (h->defined_by_shared) {
        h->defined_by_shared = 0;
        h->referenced_by_shared = 1;
      }
    }
  } else if (!definition) {
    // The library's marks go on both the named entry and the real one, so that either shows a
    // library's interest.
    h->referenced_by_shared = hi->referenced_by_shared = 1;
  } else {
    h->defined_by_shared = hi->defined_by_shared = 1;
  }

  bool dynamic_wanted = false;
  // A name that was forced local must not bring its target into the dynamic symbol table.
  if (!(hi != h && hi->forced_local)) {
    if (!shared) {
      // An object's symbol is wanted when the output is itself a shared library or when some
      // library has mentioned it; a library's symbol is wanted when an object has mentioned it, or
      // when its strong alias is already dynamic.
      dynamic_wanted = elf_output_is_shared(info) || elf_entry_is_referenced_or_defined_by_shared(h);
    } else {
      elf_link_entry* strong = h->weak_alias ? elf_strong_alias_of(h) : nullptr;
      dynamic_wanted = elf_entry_is_referenced_or_defined_by_object(h) ||
                       (strong != nullptr && strong->dynamic_index != -1);
    }
  }

  if ((definition || (r.overriding_file == nullptr && h->base.state == LINK_SYM_COMMON)) &&
      !(hi != h && hi->version_kind == ELF_VERSION_HIDDEN)) {
    // A copy is passed because the call may change it, and settle_needed below still needs the
    // file the merge reported. dynamic_wanted is also passed by address, so it is computed before
    // this call and read again after it.
    kov_file* old_file = r.old_file;
    if (!elf_add_default_version_symbol(file, info, h, name, &sym, sec, value, &old_file, &dynamic_wanted))
      return false;
  }

  check_common_alignment(h, name, sec, value, sym, r, common);

  // A definition's size replaces the old one, while a mere mention fills in a size only if none is
  // known. If the entry has 8 and the definition says 16, the entry ends with 16 and the change is
  // reported unless the merge allowed it.
  if (sym.st_size != 0 && sym.st_shndx != elf::SHN_UNDEF && (definition || h->size == 0)) {
    // Only an input sets a size; one without a file to name (made by the linker) is left unreported.
    if (h->size != 0 && h->size != sym.st_size && !r.size_change_ok && r.old_file != nullptr)
      kov_report_error("warning: size of symbol `%s' changed from %llu in %pB to %llu in %pB", name,
                       static_cast<unsigned long long>(h->size), r.old_file,
                       static_cast<unsigned long long>(sym.st_size), file);
    h->size = sym.st_size;
  }
  // For an entry that is still common, the merged common size is the one to allocate, whatever
  // this input said.
  if (h->base.state == LINK_SYM_COMMON) h->size = h->base.u.common.size;

  // A strong definition sets the type, as does a common symbol that replaced a weak one. Anything
  // else only fills in a type that is still unknown.
  if (type != elf::STT_NOTYPE &&
      ((definition && !weak) || (r.old_weak && h->base.state == LINK_SYM_COMMON) || h->type == elf::STT_NOTYPE)) {
    unsigned new_type = type;
    // An indirect function of a shared library is an ordinary function to the objects that call it.
    if (shared && new_type == elf::STT_ZUL_IFUNC) new_type = elf::STT_FUNC;
    if (h->type != new_type) {
      if (h->type != elf::STT_NOTYPE && !r.type_change_ok)
        kov_report_error("warning: type of symbol `%s' changed from %d to %d in %pB", name, h->type,
                         static_cast<int>(new_type), file);
      h->type = static_cast<uint8_t>(new_type);
    }
  }

  elf_merge_symbol_other(bed, h, sym.st_other, sec, definition, shared);

  // Symbols in debugging sections, and those from plug-in input, are not put in the dynamic table
  // by this file. Clearing the flag also keeps settle_needed from counting them as a use by an
  // object.
  if ((definition && (sec->flags & KOV_SEC_DEBUGGING) != 0 && !elf_output_is_relocatable(info)) ||
      is_plugin_input(file))
    dynamic_wanted = false;
  if (definition) {
    h->target_internal = sym.st_target_internal;
    h->unique_binding = (flags & KOV_SYM_UNIQUE) != 0;
    const char* at = std::strchr(name, '@');
    // A single '@' marks a non-default version written in an object's own symbol name; "foo@@V" is
    // left out. These entries wait until all globals are in, since the plain name may come later.
    if (!shared && at != nullptr && at[1] != '@') {
      try {
        non_default_versions.push_back(h);
      } catch (const std::bad_alloc&) {
        kov_set_error(KOV_ERR_NO_MEMORY);
        return false;
      }
    }
  }

  if (dynamic_wanted && h->dynamic_index == -1) {
    if (!elf_link_make_symbol_dynamic(info, h)) return false;
    // A weak alias and its strong symbol name the same data, so both go into the dynamic table
    // together.
    if (h->weak_alias) {
      elf_link_entry* strong = elf_strong_alias_of(h);
      if (strong != nullptr && strong->dynamic_index == -1 && !elf_link_make_symbol_dynamic(info, strong))
        return false;
    }
  } else if (h->dynamic_index != -1) {
    // The entry became dynamic earlier, but the merged visibility now forbids it, so it is made
    // local again and no longer counts as a dynamic use of the library.
    unsigned visibility = elf_entry_visibility(h);
    if (visibility == elf::STV_HIDDEN || visibility == elf::STV_INTERNAL) {
      elf_link_make_local(info, h, true);
      dynamic_wanted = false;
    }
  }
  return settle_needed(h, name, r, definition, dynamic_wanted);
}

bool object_adder::add_globals() {
  for (uint64_t i = 0; i < global_count; ++i)
    if (!add_global(i)) return false;
  return true;
}

// With a linker plug-in, references from the real objects' relocations tell the plug-in what is used.
bool object_adder::note_plugin_references() {
  if (!info->plugin_active || elf_output_is_relocatable(info) || is_plugin_input(file) || symbols_only ||
      global_count == 0)
    return true;
  // ELF packs the symbol index above the type in r_info, from bit 8 in 32-bit files and from bit
  // 32 in 64-bit ones. In a 64-bit file, 0x500000002 names symbol 5, which is slot 2 when
  // first_global is 3.
  unsigned shift = elf_size(file)->address_bits == 32 ? 8 : 32;
  bool strip_debug = info->strip == KOV_STRIP_ALL || info->strip == KOV_STRIP_DEBUGGER;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0 || (s->flags & KOV_SEC_EXCLUDE) != 0) continue;
    if (strip_debug && (s->flags & KOV_SEC_DEBUGGING) != 0) continue;
    elf_reloc_record* relocs = elf_link_load_relocs(file, s, nullptr, nullptr, info->keep_memory);
    if (relocs == nullptr) return false;
    for (uint32_t k = 0; k < s->reloc_count; ++k) {
      uint64_t index = relocs[k].r_info >> shift;
      // Indexes below first_global are local symbols. The test comes before the subtraction, so
      // the difference cannot wrap.
      if (index < first_global || index - first_global >= global_count) continue;
      if (elf_link_entry* e = data->symbol_entries[index - first_global]; e != nullptr)
        e->base.referenced_regular = 1;
    }
    // The relocations may be cached on the section, which then keeps them; only an uncached buffer
    // belongs to this loop.
    if (relocs != elf_section_data(s)->cached_relocs) std::free(relocs);
  }
  return true;
}

// name@VERSION defined in a regular object, with a plain name defined at the same place: the plain name becomes an
// alias of the versioned one.
bool object_adder::alias_non_default_versions() {
  if (elf_output_is_relocatable(info)) return true;
  for (elf_link_entry* h : non_default_versions) {
    if (!elf_entry_is_defined(h)) continue;
    const char* name = elf_entry_name(h);
    const char* at = std::strchr(name, '@');
    if (at == nullptr) continue;
    std::string base(name, static_cast<size_t>(at - name));
    // The lookup creates nothing, so a plain name that no file mentioned stays out of the table.
    elf_link_entry* hi = elf_entry(kov_link_lookup_symbol(info->hash, base.c_str(), false, false, false));
    // Same state, value and section means the same place: "foo" and "foo@V" both at offset 0x40 of
    // one section are joined, while a "foo" defined elsewhere stays a symbol of its own.
    if (hi == nullptr || hi == h || hi->base.state != h->base.state ||
        hi->base.u.defined.value != h->base.u.defined.value || hi->base.u.defined.section != h->base.u.defined.section)
      continue;
    elf_link_make_local(info, hi, true);
    hi->base.state = LINK_SYM_INDIRECT;
    hi->base.u.indirect.target = &h->base;
    hi->base.u.indirect.warning = nullptr;
    elf_link_copy_indirect(info, h, hi);
    // This file's slot for the plain name still points at the entry that has just become a link,
    // so it is moved to the versioned entry.
    for (uint64_t k = 0; k < global_count; ++k)
      if (data->symbol_entries[k] == hi) {
        data->symbol_entries[k] = h;
        break;
      }
  }
  return true;
}

bool object_adder::note_loaded_library() {
  if (!shared) return true;
  // The list built here is the one read_shared_library_dynamic compares names against, so a
  // library whose symbols were rolled back never gets on it and can be tried again.
  if (add_needed) {
    auto* l = static_cast<elf_loaded_library*>(kov_pool_zalloc(file, sizeof(elf_loaded_library)));
    if (l == nullptr) return false;
    l->file = file;
    l->next = table->loaded_libraries;
    table->loaded_libraries = l;
  } else if ((data->dyn_lib_class & DYNLIB_BY_DT_NEEDED) != 0) {
    // The library came in through another's DT_NEEDED and nothing has made it needed, so a use
    // that settle_needed finds later is refused.
    data->dyn_lib_class |= DYNLIB_NO_NEEDED;
  }
  return true;
}

bool object_adder::run() {
  if (!check_shared_library_input()) return false;
  warn_alternate_machine();
  if (!add_warning_sections()) return false;
  symbols_only = file->first_section != nullptr && file->first_section->info_type == KOV_SEC_INFO_JUST_SYMS;
  if (!make_dynamic_sections_for_object()) return false;
  if (shared) {
    bool already_loaded = false;
    if (!read_shared_library_dynamic(&already_loaded)) return false;
    if (already_loaded) return true;
  }
  if (!read_globals()) return false;
  if (!read_versions()) return false;
  // The snapshot must be taken before the first symbol is added, or restoring it would leave some
  // of the library's changes behind.
  if (shared && (data->dyn_lib_class & DYNLIB_AS_NEEDED) != 0) {
    snapshot = elf_take_as_needed_snapshot(table, bed, file, info);
    if (snapshot == nullptr) return false;
  }
  if (!check_version_offset()) return false;
  if (file->slim_lto_object && !elf_output_is_relocatable(info))
    kov_report_error("%pB: plugin needed to handle lto object", file);
  if (!add_globals()) return false;
  if (!note_plugin_references()) return false;
  symbols.reset();
  version_words.reset();

  if (snapshot != nullptr) {
    elf_as_needed_snapshot* taken = snapshot;
    // The restore and drop calls take the snapshot over, so the member is cleared to keep the
    // destructor from freeing it again.
    snapshot = nullptr;
    if ((data->dyn_lib_class & DYNLIB_AS_NEEDED) != 0) {
      // Nothing of the library was used: the table goes back to what it was before it.
      return elf_restore_as_needed_snapshot(table, taken, file, global_count, info);
    }
    if (!elf_drop_as_needed_snapshot(taken, file, info)) return false;
  }
  if (!alias_non_default_versions()) return false;
  // Weak and strong names at one address can be paired only now, when all of the library's globals
  // have entries.
  if (pending_weak != nullptr && !elf_link_weak_aliases(info, file, pending_weak, global_count)) return false;
  if (bed->check_link_directives != nullptr && !bed->check_link_directives(file, info)) return false;
  if (!shared && !merge_stabs_sections()) return false;
  return note_loaded_library();
}

}  // namespace

bool elf_link_add_file_symbols(kov_file* file, kov_link_info* info) {
  switch (file->format) {
    case KOV_FORMAT_OBJECT: return elf_link_add_object_symbols(file, info);
    case KOV_FORMAT_ARCHIVE: return elf_link_add_archive_members(file, info);
    default: kov_set_error(KOV_ERR_WRONG_FORMAT); return false;
  }
}

bool elf_link_add_object_symbols(kov_file* file, kov_link_info* info) {
  // The adder's constructor reads the ELF data and hooks of the file, so this test has to come
  // before it.
  if (!elf_is_elf_file(file) || elf_data(file) == nullptr) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  object_adder adder(file, info);
  return adder.run();
}

bool elf_on_needed_list(const char* name, elf_needed_entry* list, elf_needed_entry* stop) {
  if (name == nullptr) return false;
  // A name is on the list when an entry before the stop has it and its library was needed for itself, or its
  // library is as-needed but was itself named by an earlier entry. The search is kept on a stack: the list may be
  // long, and each level looks only before the entry that led to it.
  struct frame {
    const char* name;
    elf_needed_entry* at;
    elf_needed_entry* stop;
  };
  // Take a list with "liba" owned by a plain file, then "libz" owned by as-needed liba. The search
  // for "libz" matches the second entry, whose owner is as-needed, so "liba" is sought before it.
  // The first entry matches and its owner is plain, so the answer is true.
  std::vector<frame> stack;
  try {
    stack.push_back({name, list, stop});
    while (!stack.empty()) {
      frame& f = stack.back();
      if (f.at == nullptr || f.at == f.stop) {
        stack.pop_back();
        continue;
      }
      elf_needed_entry* e = f.at;
      // The position moves on before any push, because push_back may reallocate the stack and
      // leave f dangling.
      f.at = e->next;
      if (e->name == nullptr || std::strcmp(e->name, f.name) != 0) continue;
      if ((elf_get_library_class(e->owner) & DYNLIB_AS_NEEDED) == 0) return true;
      const char* owner_name = elf_object_soname(e->owner);
      // The new search stops at e, so each deeper level covers a shorter part of the list. Two
      // as-needed libraries that name each other therefore cannot make the search run forever.
      if (owner_name != nullptr) stack.push_back({owner_name, list, e});
    }
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
  }
  return false;
}

// -------------------------------------------------------------------------------------------------------------
// The link's stabs and mergeable-section state

namespace {

// ".stab" or ".stab.1", ".stab.2", ...: the sections whose strings are in ".stabstr".
bool is_stab_section_name(const char* name) {
  if (name == nullptr || std::strncmp(name, ".stab", 5) != 0) return false;
  // ".stabstr" shares the first five characters and is turned away here, since its next character
  // is neither the end nor a dot. ".stab.index" fails on the digit test.
  return name[5] == '\0' || (name[5] == '.' && name[6] >= '0' && name[6] <= '9');
}

// The stabs of a regular object share one string table in the output, and repeated header-file stabs go.
bool object_adder::merge_stabs_sections() {
  if (info->traditional_format || table == nullptr || info->strip == KOV_STRIP_ALL || info->strip == KOV_STRIP_DEBUGGER)
    return true;
  kov_section* stabstr = kov_find_section_by_name(file, ".stabstr");
  if (stabstr == nullptr) return true;
  // Carried from one stab section to the next, because all of them in this file index the same
  // .stabstr.
  uint64_t string_offset = 0;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (!is_stab_section_name(s->name) || (s->flags & KOV_SEC_MERGE) != 0) continue;
    if (s->output_section != nullptr && kov_is_absolute_section(s->output_section)) continue;
    elf_section_private* sp = elf_section_data(s);
    // The merge keeps its per-section state in the section's general info pointer. The type set
    // after a successful merge tells later users what that pointer holds, and a section that got
    // no state keeps its old type.
    auto** slot = reinterpret_cast<kov_stabs_section_info**>(&sp->info);
    if (!kov_stabs_merge_section(file, &table->stabs_info, s, stabstr, slot, &string_offset)) return false;
    if (*slot != nullptr) s->info_type = KOV_SEC_INFO_STABS;
  }
  return true;
}

}  // namespace

void elf_link_release_merge_info(elf_link_table* table) {
  kov_release_merge_groups(table->merge_info);
  table->merge_info = nullptr;
  // A link that ends before its final link leaves the merged stabs strings behind.
  if (table->stabs_info.strings != nullptr) {
    kov_strtab_free(table->stabs_info.strings);
    // A non-null strings pointer is the sign that the stabs state exists, with its include table.
    // Clearing it makes a second call skip both.
    table->stabs_info.strings = nullptr;
    kov_hash_table_release(&table->stabs_info.includes);
  }
}
