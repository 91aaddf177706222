// Generic final link: output symbols, output relocations and section contents from link orders.
#include "kov/kov.h"
#include "kov/kov-link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The first size of the output symbol list; it doubles when full.
constexpr size_t FIRST_OUTPUT_SYMBOL_ALLOCATION = 124;

// A longer chain of indirect entries than this can only be a cycle.
constexpr unsigned MAX_INDIRECT_STEPS = 1u << 24;

// The symbols the generic linker resolves through the link table: globals, weak and special symbols, and those
// that lie in the undefined, a common or the indirect section.
bool is_global_looking(const kov_symbol* symbol) {
  constexpr kov_symbol_flags linked =
      KOV_SYM_INDIRECT | KOV_SYM_WARNING | KOV_SYM_GLOBAL | KOV_SYM_CONSTRUCTOR | KOV_SYM_WEAK;
  const kov_section* section = symbol->section;
  return (symbol->flags & linked) != 0 ||
         (section != nullptr &&
          (kov_is_undefined_section(section) || kov_is_common_section(section) || kov_is_indirect_section(section)));
}

kov_generic_link_entry* generic_entry(kov_link_symbol_entry* entry) {
  return reinterpret_cast<kov_generic_link_entry*>(entry);
}

// The link entry of a global-looking input symbol: the one the adding step recorded, else found by name.
kov_link_symbol_entry* entry_of_input_symbol(kov_file* output, kov_link_info* info, const kov_symbol* symbol,
                                             bool constructors_stand_alone) {
  if (symbol->user_data.p != nullptr) return static_cast<kov_link_symbol_entry*>(symbol->user_data.p);
  // A constructor symbol the adding step deliberately left without an entry passes through unchanged.
  if (constructors_stand_alone && (symbol->flags & KOV_SYM_CONSTRUCTOR) != 0) return nullptr;
  if (symbol->section != nullptr && kov_is_undefined_section(symbol->section))
    return kov_link_lookup_symbol_wrapped(output, info, symbol->name, false, false, true);
  return kov_link_lookup_symbol(info->hash, symbol->name, false, false, true);
}

// True when the section was taken off its file's section list (its neighbours no longer point at it).
bool removed_from_list(const kov_file* file, const kov_section* section) {
  return section->next == nullptr ? file->last_section != section : section->next->prev != section;
}

bool name_kept(const kov_link_info* info, const char* name) {
  return info->keep_hash != nullptr && name != nullptr && kov_hash_find(info->keep_hash, name, false, false) != nullptr;
}

// The strip settings that drop a symbol of this name whatever its kind.
bool stripped_by_setting(const kov_link_info* info, const char* name) {
  return info->strip == KOV_STRIP_ALL || (info->strip == KOV_STRIP_SOME && !name_kept(info, name));
}

// Gives an input symbol the final state of its link entry.
void resolve_input_symbol(kov_symbol* symbol, kov_link_symbol_entry** entry_slot) {
  kov_link_symbol_entry* entry = *entry_slot;
  bool through_indirect = false;
  for (unsigned steps = 0; entry->state == LINK_SYM_INDIRECT && steps < MAX_INDIRECT_STEPS; ++steps) {
    entry = entry->u.indirect.target;
    through_indirect = true;
    if (entry == nullptr) return;
  }
  *entry_slot = entry;
  kov_link_symbol_state state = entry->state;
  // A symbol reached through an indirect entry takes its target's definition; a target that is not defined
  // keeps its own state, so that an undefined target's referencing file is never read as a section.
  if (through_indirect && state == LINK_SYM_DEFINED_WEAK) state = LINK_SYM_DEFINED;
  switch (state) {
    case LINK_SYM_NEW:
      kov_internal_abort(__FILE__, __LINE__, "_kov_generic_link_output_symbols");
    case LINK_SYM_UNDEFINED:
      break;
    case LINK_SYM_UNDEFINED_WEAK:
      symbol->flags |= KOV_SYM_WEAK;
      break;
    case LINK_SYM_DEFINED:
      symbol->flags |= KOV_SYM_GLOBAL;
      symbol->flags &= ~(KOV_SYM_WEAK | KOV_SYM_CONSTRUCTOR);
      symbol->value = entry->u.defined.value;
      symbol->section = entry->u.defined.section;
      break;
    case LINK_SYM_DEFINED_WEAK:
      symbol->flags |= KOV_SYM_WEAK;
      symbol->flags &= ~KOV_SYM_CONSTRUCTOR;
      symbol->value = entry->u.defined.value;
      symbol->section = entry->u.defined.section;
      break;
    case LINK_SYM_COMMON:
      // The common's own section is where it would be allocated once defined; still common, it stays common.
      symbol->value = entry->u.common.size;
      symbol->flags |= KOV_SYM_GLOBAL;
      if (symbol->section == nullptr || !kov_is_common_section(symbol->section)) {
        if (symbol->section == nullptr || !kov_is_undefined_section(symbol->section))
          kov_assertion_failed(__FILE__, __LINE__);
        symbol->section = &kov_common_section;
      }
      break;
    case LINK_SYM_INDIRECT:
    case LINK_SYM_WARNING:
      break;
    default:
      kov_internal_abort(__FILE__, __LINE__, "_kov_generic_link_output_symbols");
  }
}

// What the discard setting says of a local symbol.
bool local_symbol_goes_out(kov_file* input, const kov_link_info* info, const kov_symbol* symbol) {
  if ((symbol->flags & KOV_SYM_WARNING) != 0) return false;
  switch (info->discard) {
    case KOV_DISCARD_NONE:
      return true;
    case KOV_DISCARD_ALL:
      return false;
    case KOV_DISCARD_SEC_MERGE:
      // Local labels are dropped only from mergeable sections of a final link, whose pieces may move.
      if (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE || (symbol->section->flags & KOV_SEC_MERGE) == 0)
        return true;
      [[fallthrough]];
    case KOV_DISCARD_L:
    default:
      return !kov_symbol_is_local_label(input, symbol);
  }
}

// What the rules say of an input symbol; a symbol none of them knows comes from a damaged input.
enum class verdict : uint8_t { left_out, goes_out, unknown_kind };

// Whether a resolved input symbol goes to the output list now; the first rule that applies decides.
verdict symbol_goes_out(kov_file* output, kov_file* input, const kov_link_info* info, const kov_symbol* symbol) {
  const kov_symbol_flags flags = symbol->flags;
  const kov_section* section = symbol->section;
  // A symbol of no section has no place in the output.
  if (section == nullptr) return verdict::left_out;
  bool out;
  if ((flags & KOV_SYM_KEEP) == 0 && stripped_by_setting(info, symbol->name))
    out = false;
  else if ((flags & (KOV_SYM_GLOBAL | KOV_SYM_WEAK | KOV_SYM_UNIQUE)) != 0)
    // Globals go out once, from the walk of the link table, unless they must stay in place in their file.
    out = symbol->owner == input && (flags & KOV_SYM_NOT_AT_END) != 0;
  else if ((flags & KOV_SYM_KEEP) != 0)
    out = true;
  else if (kov_is_indirect_section(section))
    out = false;
  else if ((flags & KOV_SYM_DEBUGGING) != 0)
    out = info->strip == KOV_STRIP_NONE;
  else if (kov_is_undefined_section(section) || kov_is_common_section(section))
    out = false;
  else if ((flags & KOV_SYM_LOCAL) != 0)
    out = local_symbol_goes_out(input, info, symbol);
  else if ((flags & KOV_SYM_CONSTRUCTOR) != 0)
    out = info->strip != KOV_STRIP_ALL;
  else if (flags == 0 && section->owner != nullptr && (section->owner->flags & KOV_FILE_PLUGIN) != 0)
    // A compiler plug-in's symbol that was common and no longer needs to be global: its value is not known.
    out = false;
  else
    // No binding at all: an object reader leaves a symbol so when its file names a binding nobody knows.
    return verdict::unknown_kind;
  // A symbol of a section left out of the output file is left out with it.
  if (!kov_is_absolute_section(section) &&
      (section->output_section == nullptr || removed_from_list(output, section->output_section)))
    out = false;
  return out ? verdict::goes_out : verdict::left_out;
}

bool add_file_name_symbol(kov_file* output, kov_file* input, kov_link_info* info, size_t* allocated) {
  for (kov_section* section = input->first_section; section != nullptr; section = section->next) {
    if (section->output_section != info->create_object_symbols_section) continue;
    kov_symbol* symbol = input->target->new_symbol(input);
    if (symbol == nullptr) return false;
    symbol->name = input->name;
    symbol->value = 0;
    symbol->flags = KOV_SYM_LOCAL | KOV_SYM_FILE;
    symbol->section = section;
    return kov_add_output_symbol(output, allocated, symbol);
  }
  return true;
}

// Output relocations: one array per output section, sized by what its link orders will append.
bool count_input_section_relocs(kov_section* input_section, uint64_t* count) {
  kov_file* input = input_section->owner;
  int64_t bound = input->target->reloc_table_bound(input, input_section);
  if (bound < 0) return false;
  auto* relocs = static_cast<kov_reloc_entry**>(kov_heap_alloc(static_cast<uint64_t>(bound)));
  if (relocs == nullptr) return false;
  int64_t read = input->target->read_relocs(input, input_section, relocs, input->output_symbols);
  std::free(relocs);
  if (read < 0) return false;
  if (static_cast<uint64_t>(read) != input_section->reloc_count) kov_assertion_failed(__FILE__, __LINE__);
  *count += static_cast<uint64_t>(read);
  return true;
}

bool allocate_output_relocs(kov_file* output) {
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    uint64_t count = 0;
    for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next) {
      if (p->kind == LINK_ORDER_SECTION_RELOC || p->kind == LINK_ORDER_SYMBOL_RELOC)
        ++count;
      else if (p->kind == LINK_ORDER_INPUT_SECTION && !count_input_section_relocs(p->u.indirect.section, &count))
        return false;
    }
    if (count == 0) continue;
    if (count > UINT32_MAX) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
    void* array = kov_pool_alloc(output, count * sizeof(kov_reloc_entry*));
    if (array == nullptr) return false;
    o->output_relocs = array;
    o->flags |= KOV_SEC_RELOC;
    o->reloc_count = 0;  // the fill index of the array from now on
  }
  return true;
}

bool write_section_link_orders(kov_file* output, kov_link_info* info) {
  for (kov_section* o = output->first_section; o != nullptr; o = o->next) {
    for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next) {
      bool ok;
      switch (p->kind) {
        case LINK_ORDER_SECTION_RELOC:
        case LINK_ORDER_SYMBOL_RELOC:
          ok = _kov_generic_reloc_link_order(output, info, o, p);
          break;
        case LINK_ORDER_INPUT_SECTION:
          ok = kov_write_input_section(output, info, o, p, true);
          break;
        default:
          ok = _kov_default_link_order(output, info, o, p);
          break;
      }
      if (!ok) return false;
    }
  }
  return true;
}

void mark_linked_input_sections(kov_file* output) {
  for (kov_section* o = output->first_section; o != nullptr; o = o->next)
    for (auto* p = static_cast<kov_link_order_entry*>(o->map_head); p != nullptr; p = p->next)
      if (p->kind == LINK_ORDER_INPUT_SECTION && p->u.indirect.section != nullptr)
        p->u.indirect.section->linker_mark = 1;
}

// Outside the generic linker the input's symbols have not been given their final state yet.
bool resolve_input_globals(kov_file* output, kov_link_info* info, kov_file* input) {
  if (!kov_generic_link_symbols_ready(input)) return false;
  for (uint32_t i = 0; i < input->symbol_count; ++i) {
    kov_symbol* symbol = input->output_symbols[i];
    if (symbol == nullptr || !is_global_looking(symbol)) continue;
    kov_link_symbol_entry* entry = entry_of_input_symbol(output, info, symbol, false);
    if (entry != nullptr) set_symbol_from_hash(symbol, entry);
  }
  return true;
}

void report(const kov_link_info* info, const char* format, kov_file* file, kov_section* section) {
  if (info->callbacks != nullptr && info->callbacks->report_message != nullptr)
    info->callbacks->report_message(format, file, section);
}

void report_different_contents(kov_section* section, kov_section* kept, const kov_link_info* info) {
  uint8_t* ours = nullptr;
  uint8_t* theirs = nullptr;
  if (!kov_read_whole_section(section->owner, section, &ours) || ours == nullptr)
    report(info, "%pB: could not read contents of section `%pA'\n", section->owner, section);
  else if (!kov_read_whole_section(kept->owner, kept, &theirs) || theirs == nullptr)
    report(info, "%pB: could not read contents of section `%pA'\n", kept->owner, kept);
  else if (std::memcmp(ours, theirs, section->size) != 0)
    report(info, "%pB: duplicate section `%pA' has different contents\n", section->owner, section);
  std::free(ours);
  std::free(theirs);
}

bool is_plugin_object(const kov_file* file) { return file != nullptr && (file->flags & KOV_FILE_PLUGIN) != 0; }

bool differs(kov_section_flags a, kov_section_flags b, kov_section_flags mask) { return ((a ^ b) & mask) != 0; }

bool kept_in_output(const kov_file* output, const kov_section* section) {
  return (section->flags & KOV_SEC_EXCLUDE) == 0 && !removed_from_list(output, section);
}

bool move_excluded_symbol(kov_link_symbol_entry* entry, void* data) {
  auto* output = static_cast<kov_file*>(data);
  if (entry->state != LINK_SYM_DEFINED && entry->state != LINK_SYM_DEFINED_WEAK) return true;
  kov_section* s = entry->u.defined.section;
  if (s == nullptr || s->output_section == nullptr || (s->output_section->flags & KOV_SEC_EXCLUDE) == 0 ||
      !removed_from_list(output, s->output_section))
    return true;
  // The symbol keeps its address and is expressed relative to a section that stays.
  entry->u.defined.value += s->output_offset + s->output_section->vma;
  kov_section* replacement = kov_link_replacement_section(output, s->output_section, entry->u.defined.value);
  entry->u.defined.value -= replacement->vma;
  entry->u.defined.section = replacement;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The final link

bool kov_generic_link_finish(kov_file* output, kov_link_info* info) {
  output->output_symbols = nullptr;
  output->symbol_count = 0;
  size_t allocated = 0;
  mark_linked_input_sections(output);
  for (kov_file* input = info->input_files; input != nullptr; input = input->link_next)
    if (!_kov_generic_link_output_symbols(output, input, info, &allocated)) return false;
  kov_global_symbol_writer writer{info, output, &allocated, false};
  if (info->hash != nullptr) kov_link_walk_symbols(info->hash, _kov_generic_link_write_global_symbol, &writer);
  if (writer.failed) return false;
  if (!kov_add_output_symbol(output, &allocated, nullptr)) return false;
  if (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE && !allocate_output_relocs(output)) return false;
  return write_section_link_orders(output, info);
}

bool _kov_generic_link_output_symbols(kov_file* output, kov_file* input, kov_link_info* info, size_t* allocated) {
  if (!kov_generic_link_symbols_ready(input)) return false;
  if (info->create_object_symbols_section != nullptr && !add_file_name_symbol(output, input, info, allocated))
    return false;
  for (uint32_t i = 0; i < input->symbol_count; ++i) {
    kov_symbol* symbol = input->output_symbols[i];
    if (symbol == nullptr) continue;
    kov_link_symbol_entry* entry = nullptr;
    if (is_global_looking(symbol)) entry = entry_of_input_symbol(output, info, symbol, true);
    if (entry != nullptr) {
      // Every reference to the symbol in a file of the output's format points at the one output symbol.
      kov_symbol* shared = generic_entry(entry)->output_symbol;
      if (output->target == input->target && shared != nullptr) input->output_symbols[i] = symbol = shared;
      resolve_input_symbol(symbol, &entry);
    }
    verdict v = symbol_goes_out(output, input, info, symbol);
    if (v == verdict::unknown_kind) {
      kov_report_error("%pB: symbol `%s' has a binding the linker does not know", input,
                       symbol->name != nullptr ? symbol->name : "");
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (v == verdict::left_out) continue;
    if (!kov_add_output_symbol(output, allocated, symbol)) return false;
    if (entry != nullptr) {
      // Output relocations against the entry refer to the symbol that was written for it.
      kov_generic_link_entry* e = generic_entry(entry);
      e->written = true;
      if (e->output_symbol == nullptr) e->output_symbol = symbol;
    }
  }
  return true;
}

bool _kov_generic_link_write_global_symbol(kov_link_symbol_entry* entry, void* data) {
  auto* writer = static_cast<kov_global_symbol_writer*>(data);
  kov_generic_link_entry* e = generic_entry(entry);
  if (e->written) return true;
  e->written = true;
  if (stripped_by_setting(writer->info, entry->root.key)) return true;
  kov_symbol* symbol = e->output_symbol;
  if (symbol == nullptr) {
    symbol = writer->output->target->new_symbol(writer->output);
    if (symbol == nullptr) {
      writer->failed = true;
      return false;
    }
    symbol->name = entry->root.key;
    symbol->flags = 0;
    // Output relocations against the entry refer to this symbol.
    e->output_symbol = symbol;
  }
  set_symbol_from_hash(symbol, entry);
  // An indirect entry tells a new symbol nothing of its place: it stands in the indirect section, never nowhere.
  if (symbol->section == nullptr) symbol->section = &kov_indirect_section;
  symbol->flags |= KOV_SYM_GLOBAL;
  if (!kov_add_output_symbol(writer->output, writer->allocated, symbol))
    kov_internal_abort(__FILE__, __LINE__, "_kov_generic_link_write_global_symbol");
  return true;
}

void set_symbol_from_hash(kov_symbol* symbol, kov_link_symbol_entry* entry) {
  switch (entry->state) {
    case LINK_SYM_NEW:
      // A constructor symbol seen while constructors are not being built.
      if (symbol->section != nullptr) {
        if ((symbol->flags & KOV_SYM_CONSTRUCTOR) == 0) kov_assertion_failed(__FILE__, __LINE__);
      } else {
        symbol->flags |= KOV_SYM_CONSTRUCTOR;
        symbol->section = &kov_absolute_section;
        symbol->value = 0;
      }
      break;
    case LINK_SYM_UNDEFINED_WEAK:
      symbol->flags |= KOV_SYM_WEAK;
      [[fallthrough]];
    case LINK_SYM_UNDEFINED:
      symbol->section = &kov_undefined_section;
      symbol->value = 0;
      break;
    case LINK_SYM_DEFINED_WEAK:
      symbol->flags |= KOV_SYM_WEAK;
      [[fallthrough]];
    case LINK_SYM_DEFINED:
      symbol->section = entry->u.defined.section;
      symbol->value = entry->u.defined.value;
      break;
    case LINK_SYM_COMMON:
      symbol->value = entry->u.common.size;
      if (symbol->section == nullptr || !kov_is_common_section(symbol->section)) {
        if (symbol->section != nullptr && !kov_is_undefined_section(symbol->section))
          kov_assertion_failed(__FILE__, __LINE__);
        symbol->section = &kov_common_section;
      }
      break;
    case LINK_SYM_INDIRECT:
    case LINK_SYM_WARNING:
      break;
    default:
      kov_internal_abort(__FILE__, __LINE__, "set_symbol_from_hash");
  }
}

bool kov_add_output_symbol(kov_file* output, size_t* allocated, kov_symbol* symbol) {
  if (output->symbol_count >= *allocated) {
    size_t grown = *allocated == 0 ? FIRST_OUTPUT_SYMBOL_ALLOCATION : *allocated * 2;
    // A list begun elsewhere may already hold more than the caller allocated.
    while (grown <= output->symbol_count) grown *= 2;
    if (grown > UINT32_MAX) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
    // The list lives as long as the output file: it grows on the file's pool by copying.
    auto* list = static_cast<kov_symbol**>(kov_pool_alloc(output, grown * sizeof(kov_symbol*)));
    if (list == nullptr) return false;
    if (output->symbol_count != 0)
      std::memcpy(list, output->output_symbols, output->symbol_count * sizeof(kov_symbol*));
    output->output_symbols = list;
    *allocated = grown;
  }
  output->output_symbols[output->symbol_count] = symbol;
  if (symbol != nullptr) ++output->symbol_count;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Section contents from link orders

bool _kov_default_link_order(kov_file* output, kov_link_info* info, kov_section* output_section,
                             kov_link_order_entry* entry) {
  switch (entry->kind) {
    case LINK_ORDER_INPUT_SECTION:
      return kov_write_input_section(output, info, output_section, entry, false);
    case LINK_ORDER_DATA:
      break;
    default:
      kov_internal_abort(__FILE__, __LINE__, "_kov_default_link_order");
  }
  if ((output_section->flags & KOV_SEC_HAS_CONTENTS) == 0) kov_assertion_failed(__FILE__, __LINE__);
  uint64_t size = entry->size;
  if (size == 0) return true;
  const uint32_t pattern_size = entry->u.data.size;
  const uint8_t* data = entry->u.data.contents;
  uint8_t* made = nullptr;
  if (pattern_size == 0) {
    // No pattern: the architecture's own padding (no-ops in code).
    const kov_arch_info* arch = kov_file_arch_info(output);
    made = static_cast<uint8_t*>(arch->fill(size, info->big_endian_output, (output_section->flags & KOV_SEC_CODE) != 0));
    if (made == nullptr) return false;
  } else if (pattern_size < size) {
    made = static_cast<uint8_t*>(kov_heap_alloc(size));
    if (made == nullptr) return false;
    if (pattern_size == 1) {
      std::memset(made, data[0], size);
    } else {
      for (uint64_t at = 0; at < size; at += pattern_size)
        std::memcpy(made + at, data, std::min<uint64_t>(pattern_size, size - at));
    }
  }
  uint64_t octets = entry->offset * kov_octets_per_unit(output, output_section);
  bool ok = kov_write_section_contents(output, output_section, made != nullptr ? made : data, octets, size);
  std::free(made);
  return ok;
}

bool kov_write_input_section(kov_file* output, kov_link_info* info, kov_section* output_section,
                             kov_link_order_entry* entry, bool generic) {
  kov_section* input_section = entry->u.indirect.section;
  kov_file* input = input_section->owner;
  // A section without bytes in its file (zero-filled data) gives nothing to write, whatever size it claims; its
  // output section may have no contents at all.
  if ((input_section->flags & KOV_SEC_HAS_CONTENTS) == 0 || input_section->size == 0) return true;
  if ((output_section->flags & KOV_SEC_HAS_CONTENTS) == 0) kov_assertion_failed(__FILE__, __LINE__);
  if (input_section->output_section != output_section) kov_assertion_failed(__FILE__, __LINE__);
  if (input_section->output_offset != entry->offset) kov_assertion_failed(__FILE__, __LINE__);
  if (input_section->size != entry->size) kov_assertion_failed(__FILE__, __LINE__);

  if (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE && input_section->reloc_count > 0 &&
      output_section->output_relocs == nullptr) {
    // The output format cannot carry the relocations the input section needs kept.
    kov_report_error("attempt to do relocatable link with %s input and %s output", input->target->name,
                     output->target->name);
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  if (!generic && !resolve_input_globals(output, info, input)) return false;

  uint8_t* contents;
  uint8_t* made = nullptr;
  if ((output_section->flags & (KOV_SEC_GROUP | KOV_SEC_LINKER_CREATED)) == KOV_SEC_GROUP) {
    // A group section's contents are the writer's own: one write at the start makes the writer lay them out.
    if (!output->output_begun && !kov_write_section_contents(output, output_section, "", 0, 1)) return false;
    contents = output_section->contents;
    if (input_section->output_offset != 0) kov_assertion_failed(__FILE__, __LINE__);
    if (contents == nullptr) {
      kov_assertion_failed(__FILE__, __LINE__);
      kov_set_error(KOV_ERR_NO_CONTENTS);
      return false;
    }
  } else {
    uint64_t size = std::max(input_section->size, input_section->raw_size);
    if (!kov_section_size_within_file(input, input_section, size)) return false;
    made = static_cast<uint8_t*>(kov_heap_alloc(size));
    if (made == nullptr) return false;
    contents = kov_get_relocated_contents(output, info, entry, made, info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE,
                                          input->output_symbols);
    if (contents == nullptr) {
      std::free(made);
      return false;
    }
  }
  uint64_t octets = input_section->output_offset * kov_octets_per_unit(output, output_section);
  bool ok = kov_write_section_contents(output, output_section, contents, octets, input_section->size);
  std::free(made);
  return ok;
}

bool _kov_generic_reloc_link_order(kov_file* output, kov_link_info* info, kov_section* output_section,
                                   kov_link_order_entry* entry) {
  if (info->output_kind != KOV_LINK_OUTPUT_RELOCATABLE)
    kov_internal_abort(__FILE__, __LINE__, "_kov_generic_reloc_link_order");
  if (output_section->output_relocs == nullptr) kov_internal_abort(__FILE__, __LINE__, "_kov_generic_reloc_link_order");
  const kov_link_order_reloc* wanted = entry->u.reloc.p;
  auto* reloc = static_cast<kov_reloc_entry*>(kov_pool_zalloc(output, sizeof(kov_reloc_entry)));
  if (reloc == nullptr) return false;
  reloc->address = entry->offset;
  reloc->howto = kov_lookup_howto_by_code(output, wanted->code);
  if (reloc->howto == nullptr) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }

  const char* target_name;
  if (entry->kind == LINK_ORDER_SECTION_RELOC) {
    reloc->symbol = wanted->target.section->symbol_ptr;
    target_name = wanted->target.section->name;
  } else {
    target_name = wanted->target.name;
    auto* e = generic_entry(kov_link_lookup_symbol_wrapped(output, info, target_name, false, false, true));
    if (e == nullptr || !e->written || e->output_symbol == nullptr) {
      // Only a symbol that is in the output symbol list can be the target of an output relocation.
      if (info->callbacks != nullptr && info->callbacks->on_unattached_reloc != nullptr)
        info->callbacks->on_unattached_reloc(info, target_name, nullptr, nullptr, 0);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    reloc->symbol = &e->output_symbol;
  }

  if (!reloc->howto->partial_in_place) {
    reloc->addend = wanted->addend;
  } else {
    // The format keeps the addend in the relocated field itself.
    unsigned size = kov_get_reloc_size(reloc->howto);
    auto* field = static_cast<uint8_t*>(kov_heap_zalloc(size));
    if (field == nullptr) return false;
    kov_reloc_status status = _kov_relocate_contents(reloc->howto, output, wanted->addend, field);
    if (status == RELOC_STATUS_OVERFLOW) {
      if (info->callbacks != nullptr && info->callbacks->on_reloc_overflow != nullptr)
        info->callbacks->on_reloc_overflow(info, nullptr, target_name, reloc->howto->name, wanted->addend, nullptr,
                                           nullptr, 0);
    } else if (status != RELOC_STATUS_OK) {
      std::free(field);
      kov_internal_abort(__FILE__, __LINE__, "_kov_generic_reloc_link_order");
    }
    uint64_t octets = entry->offset * kov_octets_per_unit(output, output_section);
    bool ok = kov_write_section_contents(output, output_section, field, octets, size);
    std::free(field);
    if (!ok) return false;
    reloc->addend = 0;
  }
  static_cast<kov_reloc_entry**>(output_section->output_relocs)[output_section->reloc_count++] = reloc;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Link-once sections

bool kov_generic_check_kept_group(kov_file*, kov_section* section, kov_link_info* info) {
  if ((section->flags & KOV_SEC_LINK_ONCE) == 0) return false;
  // The generic linker does not handle section groups.
  if ((section->flags & KOV_SEC_GROUP) != 0) return false;
  kov_kept_group_entry* kept = kov_kept_group_table_init() ? kov_kept_group_lookup(section->name) : nullptr;
  if (kept != nullptr && kept->sections != nullptr) return _kov_handle_already_linked(section, kept->sections, info);
  // The first section of its name is the one kept.
  if ((kept == nullptr || !kov_kept_group_add(kept, section)) && info->callbacks != nullptr &&
      info->callbacks->report_message != nullptr)
    info->callbacks->report_message("%F%P: already_linked_table: %E\n");
  return false;
}

bool _kov_handle_already_linked(kov_section* section, kov_kept_section_node* kept, kov_link_info* info) {
  kov_section* first = kept->section;
  switch (section->flags & KOV_SEC_LINK_DUPLICATES) {
    case KOV_SEC_LINK_DUPLICATES_DISCARD:
      // A compiler plug-in's output replaces the intermediate-code section kept on the first pass.
      if (section->owner->plugin_output && is_plugin_object(first->owner)) {
        kept->section = section;
        return false;
      }
      break;
    case KOV_SEC_LINK_DUPLICATES_ONE_ONLY:
      report(info, "%pB: ignoring duplicate section `%pA'\n", section->owner, section);
      break;
    case KOV_SEC_LINK_DUPLICATES_SAME_SIZE:
    case KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS:
      // Intermediate code of a plug-in says nothing of the final size.
      if (is_plugin_object(first->owner)) break;
      if (section->size != first->size)
        report(info, "%pB: duplicate section `%pA' has different size\n", section->owner, section);
      else if ((section->flags & KOV_SEC_LINK_DUPLICATES) == KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS &&
               section->size != 0)
        report_different_contents(section, first, info);
      break;
  }
  // The section is dropped; symbols defined in it find the section that is really used through kept_section.
  section->output_section = &kov_absolute_section;
  section->kept_section = first;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols of excluded sections

kov_section* kov_link_replacement_section(kov_file* output, kov_section* excluded, uint64_t address) {
  kov_section* prev = excluded->prev;
  while (prev != nullptr && !kept_in_output(output, prev)) prev = prev->prev;
  // Sections may have been added after the excluded one was taken off the list: start behind its old neighbour.
  kov_section* next = excluded->prev != nullptr ? excluded->prev->next : output->first_section;
  while (next != nullptr && !kept_in_output(output, next)) next = next->next;

  if (prev == nullptr) return next != nullptr ? next : &kov_absolute_section;
  if (next == nullptr) return prev;
  // Prefer the neighbour that lies in the segment the excluded section would have been in. The excluded
  // section's load flag was never set, so loading is compared only between the two neighbours.
  const kov_section_flags s = excluded->flags, p = prev->flags, n = next->flags;
  if (differs(p, n, KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_THREAD_LOCAL))
    return differs(n, s, KOV_SEC_ALLOC | KOV_SEC_THREAD_LOCAL) ||
                   ((p & KOV_SEC_LOAD) != 0 && (n & KOV_SEC_LOAD) == 0)
               ? prev
               : next;
  if (differs(p, n, KOV_SEC_READONLY)) return differs(n, s, KOV_SEC_READONLY) ? prev : next;
  if (differs(p, n, KOV_SEC_CODE)) return differs(n, s, KOV_SEC_CODE) ? prev : next;
  // Otherwise the following section, when that keeps the symbol's value positive.
  return address < next->vma ? prev : next;
}

void kov_link_move_excluded_section_symbols(kov_file* output, kov_link_info* info) {
  if (info->hash != nullptr) kov_link_walk_symbols(info->hash, move_excluded_symbol, output);
}
