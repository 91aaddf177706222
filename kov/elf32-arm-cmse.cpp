// ARMv8-M Security Extensions: the secure-gateway veneers of secure entry functions (found by their "__acle_se_"
// symbols), their agreement with the import library of an earlier link, the symbols an output import library
// keeps, and the sections section collection keeps for secure entry functions.
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Links each plain function symbol to its prefixed special symbol and records a veneer in the
// shared stub table under the plain name. The scan runs per input file and creates those records;
// reconciliation then looks them up by name, so it needs the scan of the inputs to be done first.
// It gives each matched veneer its earlier offset, and a stub_position of -1 marks one still
// without a place. The import-library filter and section collection do not use these records: they
// go back to the prefixed symbols themselves.
constexpr const char* SOURCE = "elf32-arm-cmse";
constexpr const char* SGSTUBS = ".zul.sgstubs";
constexpr const char SPECIAL_PREFIX[] = "__acle_se_";
// sizeof counts the terminating zero, so this is 11 - 1 = 10; skipping 10 characters of
// "__acle_se_foo" leaves "foo".
constexpr size_t SPECIAL_PREFIX_LENGTH = sizeof SPECIAL_PREFIX - 1;
constexpr unsigned ARCH_V8M_BASE = 16, TAG_CPU_ARCH_PROFILE = 7;
constexpr uint32_t SG = 0xe97fe97f;
// Serves both as the symbol size an import library entry must have and as the spacing of the slots
// its offsets must fall on.
constexpr uint64_t VENEER_SIZE = 8;
constexpr uint32_t SHT_ARM_EXIDX = 0x70000001;

void assertion(int line) { kov_assertion_failed(SOURCE, line); }

// base.u.defined is read only after this test, because the union holds a section and value only in
// these two states. Null counts as undefined, so the result of lookup can be passed straight in.
bool is_defined(const elf_link_entry* e) {
  return e != nullptr && (e->base.state == LINK_SYM_DEFINED || e->base.state == LINK_SYM_DEFINED_WEAK);
}

bool is_defined_function(const elf_link_entry* e) { return is_defined(e) && e->type == elf::STT_FUNC; }

// Does not create a missing symbol but returns null. Links are followed, so the caller tests the
// entry that holds the definition and not an alias of it.
elf_link_entry* lookup(kov_link_info* info, const char* name) {
  kov_link_symbol_entry* found = kov_link_lookup_symbol(info->hash, name, false, false, true);
  return found != nullptr ? elf_follow_links(elf_entry(found)) : nullptr;
}

// The architecture number alone does not decide: the profile attribute of the output must be 'M'
// as well.
bool is_v8m_output(kov_file* output) {
  return elf_attr_get_int(output, ELF_ATTR_PROC, ARM_TAG_CPU_ARCH) >= ARCH_V8M_BASE &&
         elf_attr_get_int(output, ELF_ATTR_PROC, TAG_CPU_ARCH_PROFILE) == 'M';
}

// A secure entry function: a defined function whose code starts with SG.
bool is_entry_function(elf_link_entry* e) {
  if (!is_defined_function(e)) return false;
  kov_section* s = e->base.u.defined.section;
  const uint64_t at = e->base.u.defined.value;
  // The four bytes must lie inside a section that has contents; a function at offset 6 of an
  // 8-byte section fails, since 6 + 4 > 8.
  if (s == nullptr || s->owner == nullptr || at + 4 > s->size || (s->flags & KOV_SEC_HAS_CONTENTS) == 0) return false;
  uint8_t bytes[4];
  // Uses contents already in memory when there are any and reads just these four bytes from the
  // file otherwise.
  if (s->contents != nullptr) std::memcpy(bytes, s->contents + at, 4);
  else if (!kov_read_section_contents(s->owner, s, bytes, at, 4)) return false;
  kov_file* f = s->owner;
  // A 32-bit Thumb instruction is stored as two halfwords, the leading one first, each in the byte
  // order of the target. So it is put together from two 16-bit loads; one 32-bit load would swap
  // the halves on a little-endian target.
  return (f->target->load_data_u16(bytes) << 16 | f->target->load_data_u16(bytes + 2)) == SG;
}

}  // namespace

// Returns false after a reported error as well as after a failed read or allocation. *created is
// only ever set to true, so a caller can pass the same flag for several inputs.
bool arm_cmse_scan(elf32_arm_link_table* table, kov_link_info* info, kov_file* input, bool* created) {
  const bool v8m = is_v8m_output(table->output_file);
  const elf_section_header* symtab = &elf_data(input)->symtab_header;
  // A zero entry size would divide by zero; it counts as an empty table, which is a success.
  const uint64_t count = symtab->sh_entsize != 0 ? symtab->sh_size / symtab->sh_entsize : 0;
  const uint64_t local_count = symtab->sh_info;
  if (count == 0) return true;
  elf_heap_ptr<elf_symbol_record> symbols(kov_elf_get_elf_syms(input, symtab, count, 0, nullptr, nullptr, nullptr));
  if (symbols == nullptr) return false;
  elf_link_entry** entries = elf_data(input)->symbol_entries;
  // Used only to choose the wording of an error: a local symbol of that name makes the standard
  // symbol invalid, otherwise it is absent.
  auto local_named = [&](const char* name) {
    for (uint64_t i = 0; i < local_count && i < count; ++i) {
      const char* n = elf_symbol_name_of(input, symtab, &symbols.get()[i], nullptr);
      if (n != nullptr && std::strcmp(n, name) == 0) return true;
    }
    return false;
  };
  bool ok = true, reported_arch = false;
  for (uint64_t i = 0; i < count; ++i) {
    const bool local = i < local_count;
    elf_link_entry* special = nullptr;
    const char* name;
    if (local) {
      name = elf_symbol_name_of(input, symtab, &symbols.get()[i], nullptr);
    } else {
      if (entries == nullptr || entries[i - local_count] == nullptr) continue;
      // symbol_entries holds the non-local symbols only, hence the shift: with sh_info 5, symbol 7
      // is entries[2]. The name is taken before links are followed, so the prefix test sees the
      // name this file uses.
      special = elf_follow_links(entries[i - local_count]);
      name = elf_entry_name(entries[i - local_count]);
    }
    if (name == nullptr || std::strncmp(name, SPECIAL_PREFIX, SPECIAL_PREFIX_LENGTH) != 0) continue;
    // Reported once per input, but ok stays false, so no veneer is made for any special symbol of
    // the file.
    if (!v8m && !reported_arch) {
      kov_report_error("%pB: special symbol `%s' only allowed for ARMv8-M architecture or later", input, name);
      reported_arch = true;
      ok = false;
    }
    if (local || !is_defined_function(special)) {
      kov_report_error("%pB: invalid special symbol `%s'; it must be a global or weak function symbol", input, name);
      ok = false;
      // A local symbol has no link entry to compare, so its checks end here. A global one of the
      // wrong kind goes on, so that errors in its standard symbol are reported too.
      if (local) continue;
    }
    const char* standard_name = name + SPECIAL_PREFIX_LENGTH;
    elf_link_entry* standard = lookup(info, standard_name);
    if (!is_defined_function(standard)) {
      if (standard != nullptr || local_named(standard_name))
        kov_report_error("%pB: invalid standard symbol `%s'; it must be a global or weak function symbol", input,
                         standard_name);
      else
        kov_report_error("%pB: absent standard symbol `%s'", input, standard_name);
      ok = false;
      continue;  // nothing defined to compare with
    }
    // An undefined special symbol was reported above; its section and value must not be read
    // below.
    if (!is_defined(special)) continue;
    kov_section* section = standard->base.u.defined.section;
    if (special->base.u.defined.section != section) {
      kov_report_error("%pB: `%s' and its special symbol are in different sections", input, standard_name);
      ok = false;
      continue;
    }
    // A function that starts at another place than its special symbol enters the secure state itself.
    if (special->base.u.defined.value != standard->base.u.defined.value) continue;
    if (section->output_section == nullptr || kov_is_discarded_section(section)) {
      kov_report_error("%pB: entry function `%s' not output", input, standard_name);
      continue;
    }
    if (standard->size == 0) {
      kov_report_error("%pB: entry function `%s' is empty", input, standard_name);
      ok = false;
    }
    // ok is never set back to true: after the first error the loop goes on for its diagnostics but
    // makes no more veneers.
    if (!ok) continue;
    bool made = false;
    // The key is the plain name without the prefix, because reconciliation finds the veneer by the
    // name of the import library symbol.
    arm_stub_entry* stub =
        arm_make_stub_entry(table, ARM_STUB_CMSE_SG, nullptr, nullptr, section, arm_entry(standard), standard_name,
                            standard->base.u.defined.value,
                            static_cast<arm_branch_type>(standard->target_internal & 3), &made);
    if (stub == nullptr) return false;
    if (!made) assertion(__LINE__);
    *created = true;
  }
  return ok;
}

namespace {

struct unplaced_walk {
  kov_link_info* info;
};

}  // namespace

// A hash walk callback: returning true keeps the walk going. The cast relies on the hash entry
// being the start of arm_stub_entry.
bool arm_print_unplaced_cmse_stub(kov_hash_entry* e, void* argument) {
  auto* w = static_cast<unplaced_walk*>(argument);
  auto* stub = reinterpret_cast<arm_stub_entry*>(e);
  if (w->info->out_implib == nullptr && stub->kind == ARM_STUB_CMSE_SG && stub->stub_position == -1)
    kov_report_error("  %s", stub->emitted_name);
  return true;
}

// Fixes veneers to the addresses of the earlier link, so that non-secure code built against the
// library still calls the right places. The addresses are turned into offsets from the output
// section's vma, which must therefore be set before the call.
bool arm_cmse_reconcile_import_library(elf32_arm_link_table* table, kov_link_info* info, bool* created) {
  kov_file* library = table->input_import_library;
  if (library == nullptr) return true;
  if (table->cmse_import_library == 0) {
    kov_report_error("%pB: --in-implib only supported for Secure Gateway import libraries", library);
    return false;
  }
  const int64_t bound = kov_symbol_table_bound(library);
  if (bound < 0) return false;
  // The bound is in bytes. With 8-byte pointers a bound of 40 gives 5 + 1 = 6 slots; the extra one
  // keeps data() usable when the bound is 0.
  std::vector<kov_symbol*> symbols(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
  const int64_t count = kov_read_symbol_table(library, symbols.data());
  if (count < 0) return false;
  table->cmse_new_veneers_start = 0;
  kov_section* out = kov_find_section_by_name(table->output_file, SGSTUBS);
  const uint64_t base = out != nullptr ? out->vma : 0;
  // All ones means that no entry has been accepted yet, and the start address check at the end is
  // then skipped.
  uint64_t start = ~uint64_t{0};
  bool ok = true;
  for (int64_t i = 0; i < count; ++i) {
    kov_symbol* sym = symbols[static_cast<size_t>(i)];
    if (sym == nullptr) continue;
    const elf_symbol* es = elf_symbol_record_or_null(sym);
    // Without an ELF record the branch kind is unknown, so such a symbol counts as not Thumb and
    // is rejected.
    const bool thumb = es != nullptr && (es->elf.st_target_internal & 3) == BRANCH_KIND_THUMB;
    if (sym->section == nullptr || !kov_is_absolute_section(sym->section) ||
        (sym->flags & (KOV_SYM_GLOBAL | KOV_SYM_WEAK)) == 0 || (sym->flags & KOV_SYM_FUNCTION) == 0 || !thumb) {
      kov_report_error("%pB: invalid import library entry: `%s'; symbol should be absolute, global and refer to Thumb "
                       "functions",
                       library, sym->name);
      ok = false;
      continue;
    }
    const uint64_t value = sym->value;
    const uint64_t offset = value - base;
    auto* stub = reinterpret_cast<arm_stub_entry*>(kov_hash_find(&table->stub_table, sym->name, false, false));
    elf_link_entry* link = lookup(info, sym->name);
    bool failed = false;
    if (stub == nullptr && link == nullptr) {
      // Its slot stays, empty: the veneers after it keep their addresses.
      kov_report_error("entry function `%s' disappeared from secure code", sym->name);
      // Unlike lookup, this creates the symbol, since the stub entry needs a link entry to belong
      // to.
      kov_link_symbol_entry* made = kov_link_lookup_symbol(info->hash, sym->name, true, true, true);
      bool fresh = false;
      stub = made != nullptr ? arm_make_stub_entry(table, ARM_STUB_CMSE_SG, nullptr, nullptr, &kov_absolute_section,
                                                   arm_entry(elf_entry(made)), sym->name, value, BRANCH_KIND_THUMB,
                                                   &fresh)
                             : nullptr;
      if (stub == nullptr) {
        ok = false;
        continue;
      }
      if (!fresh) assertion(__LINE__);
      *created = true;
      // No size and no template means that no instructions are emitted, while stub_position still
      // claims the old offset.
      stub->size_in_bytes = 0;
      stub->template_count = 0;
      stub->template_entries = nullptr;
      stub->stub_position = static_cast<int64_t>(offset);
    } else if (stub == nullptr) {
      // A symbol without a veneer is accepted only if its own code starts with SG. It takes up no
      // slot in the veneer section, so the size and offset checks below are skipped.
      if (!is_entry_function(link)) {
        kov_report_error("`%s' refers to a non entry function", sym->name);
        ok = false;
      }
      continue;
    } else {
      if (stub->kind != ARM_STUB_CMSE_SG) assertion(__LINE__);
      const bool was_global = (sym->flags & KOV_SYM_GLOBAL) != 0;
      // A weak definition has another state, so a change between global and weak shows up here as
      // a difference.
      const bool is_global = link != nullptr && link->base.state == LINK_SYM_DEFINED;
      if (was_global != is_global) kov_report_error("%pB: visibility of symbol `%s' has changed", library, sym->name);
      stub->stub_position = static_cast<int64_t>(offset);
    }
    const uint64_t size = es != nullptr ? es->elf.st_size : 0;
    if (size != VENEER_SIZE) {
      kov_report_error("%pB: incorrect size for symbol `%s'", library, sym->name);
      failed = true;
    }
    // Must come before the remainder test, as the subtraction wraps: base 0x1000 and value 0xff8
    // give 2^64 - 8, which is a multiple of 8 and would pass.
    if (value < base) {
      stub->stub_position = 0;
      failed = true;
    } else if (offset % VENEER_SIZE != 0) {
      kov_report_error("offset of veneer for entry function `%s' not a multiple of its size", sym->name);
      failed = true;
    }
    if (failed) {
      ok = false;
      continue;
    }
    start = std::min(start, value);
    // Ends up just past the highest accepted slot, as an offset and not an address. Entries at
    // offsets 0, 8 and 0x18 give 0x20; the gap at 0x10 does not lower it.
    table->cmse_new_veneers_start = std::max(table->cmse_new_veneers_start, offset + VENEER_SIZE);
  }
  // Veneers the library does not hold get new addresses: without an output import library no caller learns them.
  uint64_t unplaced = 0;
  kov_hash_walk(
      &table->stub_table,
      [](kov_hash_entry* e, void* argument) {
        auto* stub = reinterpret_cast<arm_stub_entry*>(e);
        if (stub->kind == ARM_STUB_CMSE_SG && stub->stub_position == -1) ++*static_cast<uint64_t*>(argument);
        return true;
      },
      &unplaced);
  if (info->out_implib == nullptr && unplaced != 0) {
    kov_report_error("new entry function(s) introduced but no output import library specified:");
    unplaced_walk w{info};
    kov_hash_walk(&table->stub_table, arm_print_unplaced_cmse_stub, &w);
  }
  // The lowest accepted entry must sit exactly at the section start: with base 0x10000, a lowest
  // entry at 0x10008 is an error.
  if (start != ~uint64_t{0} && start != base) {
    kov_report_error("start address of `%s' is different from previous link", SGSTUBS);
    ok = false;
  }
  return ok;
}

// Reconciliation takes its base address from this output section and falls back to 0 when it does
// not exist. A relocatable link is left alone.
void arm_keep_veneer_output_section(kov_link_info* info) {
  if (elf_output_is_relocatable(info)) return;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || table->output_file == nullptr) return;
  if (kov_section* out = kov_find_section_by_name(table->output_file, SGSTUBS); out != nullptr)
    out->flags |= KOV_SEC_KEEP;
}

// Filters the array in place and returns the new count. The closing null is written at
// symbols[kept], so the array needs room for count + 1 pointers.
uint64_t arm_filter_import_library_symbols(kov_file* output, kov_link_info* info, kov_symbol** symbols,
                                           uint64_t count) {
  // The library written is an object of absolute symbols, never an executable (the output may well be one).
  if (info->out_implib != nullptr && (info->out_implib->flags & KOV_FILE_EXEC_P) != 0) assertion(__LINE__);
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || table->cmse_import_library == 0)
    return elf_filter_import_library_symbols(output, info, symbols, count);
  uint64_t kept = 0;
  // With no stub file, or one without sections, there are no veneers to export and the result is
  // an empty list.
  if (table->stub_file != nullptr && table->stub_file->first_section != nullptr) {
    for (uint64_t i = 0; i < count; ++i) {
      kov_symbol* s = symbols[i];
      if (s == nullptr || (s->flags & KOV_SYM_FUNCTION) == 0 || (s->flags & (KOV_SYM_GLOBAL | KOV_SYM_WEAK)) == 0)
        continue;
      const std::string special = std::string(SPECIAL_PREFIX) + s->name;
      // Keeps the plain name, not the special one: of foo, bar and __acle_se_foo only foo stays,
      // if its special symbol is a defined function. kept never passes i, so no unread element is
      // overwritten.
      if (is_defined_function(lookup(info, special.c_str()))) symbols[kept++] = s;
    }
  }
  symbols[kept] = nullptr;
  return kept;
}

// Runs after the default marking and repeats until a pass marks nothing new, since marking a
// section can bring in code whose unwind index was already passed over. It ends because a repeat
// needs a section that was still unmarked.
bool arm_gc_mark_extra(kov_link_info* info, elf_gc_mark_hook mark) {
  if (!elf_gc_keep_extra_sections_default(info, mark)) return false;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  const bool v8m = table != nullptr && table->output_file != nullptr && is_v8m_output(table->output_file);
  for (bool first = true, again = true; again; first = false) {
    again = false;
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
      if (elf32_arm_data(f) == nullptr || (f->flags & KOV_FILE_DYNAMIC) != 0) continue;
      // An unwind index goes with the code it describes.
      const uint32_t section_count = elf_data(f)->section_count;
      for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
        const elf_section_private* d = elf_section_data(s);
        if (d == nullptr || s->gc_mark != 0 || d->header.sh_type != SHT_ARM_EXIDX) continue;
        const uint32_t linked = d->header.sh_link;
        // sh_link gives the code section of the index; 0 names none, and a number outside the
        // section table cannot be looked up.
        if (linked == 0 || linked >= section_count) continue;
        kov_section* code = elf_section_for_index(f, linked);
        // Code that is still unmarked may be marked later in this pass, and the next pass then
        // picks up its index.
        if (code == nullptr || code->gc_mark == 0) continue;
        if (!elf_gc_mark_section_and_refs(info, s, mark)) return false;
        again = true;
      }
      // The symbols do not change between passes, so one look at them is enough; later passes only
      // follow unwind indexes.
      if (!first || !v8m) continue;
      // Secure entry functions are what the non-secure side calls: nothing in this image refers to them.
      const elf_section_header& symtab = elf_data(f)->symtab_header;
      const uint64_t count = symtab.sh_entsize != 0 ? symtab.sh_size / symtab.sh_entsize : 0;
      elf_link_entry** entries = elf_data(f)->symbol_entries;
      bool entry_seen = false;
      for (uint64_t i = symtab.sh_info; entries != nullptr && i < count; ++i) {
        elf_link_entry* e = entries[i - symtab.sh_info];
        if (e == nullptr) continue;
        if (std::strncmp(elf_entry_name(e), SPECIAL_PREFIX, SPECIAL_PREFIX_LENGTH) != 0) continue;
        e = elf_follow_links(e);
        if (!is_defined(e)) continue;
        // Set even when the section is already marked, because the debug sections below depend on
        // the file having an entry function, not on new marking.
        entry_seen = true;
        kov_section* s = e->base.u.defined.section;
        if (s != nullptr && s->gc_mark == 0) {
          if (!elf_gc_mark_section_and_refs(info, s, mark)) return false;
          again = true;
        }
      }
      if (!entry_seen) continue;
      // The default marking ran before these entry functions were kept, so debug sections of their
      // file may still be unmarked. They are marked directly, without following their references,
      // so no further pass is needed for them.
      for (kov_section* s = f->first_section; s != nullptr; s = s->next)
        if (s->gc_mark == 0 && (s->flags & KOV_SEC_DEBUGGING) != 0) s->gc_mark = 1;
    }
  }
  return true;
}
