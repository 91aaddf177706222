// Generic linking: entering the symbols of input files and archive members into a link table.
#include "kov/kov.h"
#include "kov/kov-link.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// What a new symbol is, as far as resolution cares: the rows of the action table.
enum symbol_kind : uint8_t {
  KIND_UNDEFINED = 0,
  KIND_UNDEFINED_WEAK = 1,
  KIND_DEFINED = 2,
  KIND_DEFINED_WEAK = 3,
  KIND_COMMON = 4,
  KIND_INDIRECT = 5,
  KIND_WARNING = 6,
  KIND_SET_ELEMENT = 7,
};
constexpr int KIND_COUNT = 8;
constexpr int STATE_COUNT = 8;

// What to do when a new symbol of one kind meets an entry in one state.
enum kov_link_action : uint8_t {
  ACT_ABORT = 0,
  ACT_MAKE_UNDEFINED = 1,
  ACT_MAKE_UNDEFINED_WEAK = 2,
  ACT_DEFINE = 3,
  ACT_DEFINE_WEAK = 4,
  ACT_MAKE_COMMON = 5,
  ACT_MARK_REFERENCED = 6,
  ACT_COMMON_MEETS_DEFINED = 7,
  ACT_DEFINE_COMMON = 8,
  ACT_NONE = 9,
  ACT_GROW_COMMON = 10,
  ACT_DUPLICATE_DEFINITION = 11,
  ACT_DUPLICATE_INDIRECT = 12,
  ACT_MAKE_INDIRECT = 13,
  ACT_COMMON_TO_INDIRECT = 14,
  ACT_ADD_SET_ELEMENT = 15,
  ACT_MAKE_WARNING = 16,
  ACT_WARN_OR_MAKE_WARNING = 17,
  ACT_FOLLOW = 18,
  ACT_MARK_REFERENCED_AND_FOLLOW = 19,
  ACT_WARN_AND_FOLLOW = 20,
};

// Row: kind of the new symbol; column: state of the entry (new, undefined, undefined weak, defined, defined weak,
// common, indirect, warning).
constexpr kov_link_action ACTIONS[KIND_COUNT][STATE_COUNT] = {
    // undefined
    {ACT_MAKE_UNDEFINED, ACT_NONE, ACT_MAKE_UNDEFINED, ACT_MARK_REFERENCED, ACT_MARK_REFERENCED, ACT_NONE,
     ACT_MARK_REFERENCED_AND_FOLLOW, ACT_WARN_AND_FOLLOW},
    // undefined weak
    {ACT_MAKE_UNDEFINED_WEAK, ACT_NONE, ACT_NONE, ACT_MARK_REFERENCED, ACT_MARK_REFERENCED, ACT_NONE,
     ACT_MARK_REFERENCED_AND_FOLLOW, ACT_WARN_AND_FOLLOW},
    // defined
    {ACT_DEFINE, ACT_DEFINE, ACT_DEFINE, ACT_DUPLICATE_DEFINITION, ACT_DEFINE, ACT_DEFINE_COMMON,
     ACT_DUPLICATE_INDIRECT, ACT_FOLLOW},
    // defined weak
    {ACT_DEFINE_WEAK, ACT_DEFINE_WEAK, ACT_DEFINE_WEAK, ACT_NONE, ACT_NONE, ACT_NONE, ACT_NONE, ACT_FOLLOW},
    // common
    {ACT_MAKE_COMMON, ACT_MAKE_COMMON, ACT_MAKE_COMMON, ACT_COMMON_MEETS_DEFINED, ACT_MAKE_COMMON, ACT_GROW_COMMON,
     ACT_MARK_REFERENCED_AND_FOLLOW, ACT_WARN_AND_FOLLOW},
    // indirect
    {ACT_MAKE_INDIRECT, ACT_MAKE_INDIRECT, ACT_MAKE_INDIRECT, ACT_DUPLICATE_DEFINITION, ACT_MAKE_INDIRECT,
     ACT_COMMON_TO_INDIRECT, ACT_DUPLICATE_INDIRECT, ACT_FOLLOW},
    // warning
    {ACT_MAKE_WARNING, ACT_WARN_OR_MAKE_WARNING, ACT_WARN_OR_MAKE_WARNING, ACT_WARN_OR_MAKE_WARNING,
     ACT_WARN_OR_MAKE_WARNING, ACT_WARN_OR_MAKE_WARNING, ACT_WARN_OR_MAKE_WARNING, ACT_NONE},
    // set element
    {ACT_ADD_SET_ELEMENT, ACT_ADD_SET_ELEMENT, ACT_ADD_SET_ELEMENT, ACT_ADD_SET_ELEMENT, ACT_ADD_SET_ELEMENT,
     ACT_ADD_SET_ELEMENT, ACT_FOLLOW, ACT_FOLLOW},
};

bool is_common(const kov_section* s) { return s != nullptr && kov_is_common_section(s); }
bool is_undefined(const kov_section* s) { return s != nullptr && kov_is_undefined_section(s); }
bool is_indirect(const kov_section* s) { return s != nullptr && kov_is_indirect_section(s); }

// The marker object that tells a link plug-in's slim LTO objects apart; without the plug-in they cannot be linked.
bool names_slim_lto_object(const char* name) {
  constexpr const char marker[] = "__zul_lto_slim";
  return name[0] == '_' && name[1] == '_' && std::strcmp(name + (name[2] == '_' ? 1 : 0), marker) == 0;
}

symbol_kind kind_of_new_symbol(kov_link_info* info, kov_file* file, const char* name, kov_symbol_flags flags,
                               const kov_section* section) {
  if (is_indirect(section) || (flags & KOV_SYM_INDIRECT) != 0) return KIND_INDIRECT;
  if ((flags & KOV_SYM_WARNING) != 0) return KIND_WARNING;
  if ((flags & KOV_SYM_CONSTRUCTOR) != 0) return KIND_SET_ELEMENT;
  if (is_undefined(section)) return (flags & KOV_SYM_WEAK) != 0 ? KIND_UNDEFINED_WEAK : KIND_UNDEFINED;
  if ((flags & KOV_SYM_WEAK) != 0) return KIND_DEFINED_WEAK;
  if (is_common(section)) {
    if (info->output_kind != KOV_LINK_OUTPUT_RELOCATABLE && names_slim_lto_object(name))
      kov_report_error("%pB: plugin needed to handle lto object", file);
    return KIND_COMMON;
  }
  return KIND_DEFINED;
}

// An entry defined by a linker script is still open to every input's definition.
int column_of(const kov_link_symbol_entry* e) { return e->script_defined ? LINK_SYM_UNDEFINED : e->state; }

bool was_referenced(const kov_link_info* info, const kov_link_symbol_entry* e) {
  return e->undefined_next != nullptr || info->hash->undefined_tail == e;
}

// The file a warning about an entry names: whoever referenced, defined or declared it.
kov_file* file_of_entry(kov_link_symbol_entry* e) {
  for (unsigned steps = 0; e != nullptr && e->state == LINK_SYM_WARNING && steps < (1u << 24); ++steps)
    e = e->u.indirect.target;
  if (e == nullptr) return nullptr;
  switch (e->state) {
    case LINK_SYM_UNDEFINED:
    case LINK_SYM_UNDEFINED_WEAK: return e->u.undefined.file;
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK: return e->u.defined.section != nullptr ? e->u.defined.section->owner : nullptr;
    case LINK_SYM_COMMON:
      return e->u.common.info != nullptr && e->u.common.info->section != nullptr ? e->u.common.info->section->owner
                                                                                  : nullptr;
    default: return nullptr;
  }
}

// A section of the given name in a file, made when missing and marked allocated. The name is copied into the file:
// it may come from a file that is closed before this one.
kov_section* named_common_section(kov_file* file, const char* name) {
  if (file == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  kov_section* s = kov_find_section_by_name(file, name);
  if (s == nullptr) {
    size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(kov_pool_alloc(file, length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, name, length + 1);
    s = kov_find_or_add_section(file, copy);
    if (s == nullptr) return nullptr;
  }
  s->flags |= KOV_SEC_ALLOC;
  return s;
}

// Commons are aligned by their size, up to 16 bytes, unless the caller knows better.
uint32_t common_alignment_power(uint64_t size) { return std::min(kov_ceil_log2(size), 4u); }

// The section that holds a common symbol until it is placed: "COMMON" for the ordinary common section, a section
// of the same name in the new file for a target's own common section of another file, else that section.
kov_section* section_for_common(kov_file* file, kov_section* section) {
  if (section == &kov_common_section) return named_common_section(file, "COMMON");
  if (section->owner != file) return named_common_section(file, section->name);
  return section;
}

// The state of one add-one-symbol call while the action table is walked.
struct symbol_resolution {
  kov_link_info* info;
  kov_file* file;
  const char* name;
  kov_symbol_flags flags;
  kov_section* section;
  uint64_t value;
  const char* string;
  bool copy;
  bool collect;
  kov_link_symbol_entry** out;
  kov_link_symbol_entry* target;  // the indirect symbol's target
  kov_link_symbol_entry* entry;
  symbol_kind row;
};

// What one action asks of the loop.
enum class step : uint8_t { done, again, failed };

void append_undefined(kov_link_info* info, kov_link_symbol_entry* e) { kov_link_add_undefined(info->hash, e); }

void make_undefined(kov_link_info* info, kov_link_symbol_entry* e, kov_file* file) {
  e->state = LINK_SYM_UNDEFINED;
  e->u.undefined.file = file;
  append_undefined(info, e);
}

// Compilers that leave global constructors to the linker name them _GLOBAL_<c>I<c>... and destructors
// _GLOBAL_<c>D<c>..., with any number of leading '_' and one separator character c used twice.
void report_constructor(symbol_resolution& r, kov_link_symbol_state old_state) {
  if (!r.collect || r.name[0] != '_') return;
  const char* s = r.name + 1;
  while (*s == '_') ++s;
  constexpr const char prefix[] = "GLOBAL_";
  constexpr size_t length = sizeof prefix - 1;
  if (std::strncmp(s, prefix, length) != 0 || s[length] == '\0') return;
  // Each character is read only once the one before it is known not to end the name.
  char c = s[length + 1];
  if ((c != 'I' && c != 'D') || s[length] != s[length + 2]) return;
  // A weak definition already gave its constructor; a second one for the same name cannot be represented.
  if (old_state == LINK_SYM_DEFINED_WEAK) kov_internal_abort(__FILE__, __LINE__, "_kov_generic_link_add_one_symbol");
  r.info->callbacks->on_constructor(r.info, c == 'I', r.entry->root.key, r.file, r.section, r.value);
}

void define(symbol_resolution& r, kov_link_symbol_state state) {
  kov_link_symbol_entry* e = r.entry;
  auto old_state = static_cast<kov_link_symbol_state>(e->state);
  e->state = state;
  e->u.defined.section = r.section;
  e->u.defined.value = r.value;
  e->linker_defined = 0;
  e->script_defined = 0;
  report_constructor(r, old_state);
}

step make_common(symbol_resolution& r) {
  kov_link_symbol_entry* e = r.entry;
  if (e->state == LINK_SYM_NEW) append_undefined(r.info, e);
  e->state = LINK_SYM_COMMON;
  e->u.common.info =
      static_cast<kov_link_common_info*>(kov_hash_pool_alloc(&r.info->hash->table, sizeof(kov_link_common_info)));
  if (e->u.common.info == nullptr) return step::failed;
  e->u.common.size = r.value;
  e->u.common.info->alignment_power = common_alignment_power(r.value);
  e->u.common.info->section = section_for_common(r.file, r.section);
  if (e->u.common.info->section == nullptr) return step::failed;
  e->linker_defined = 0;
  e->script_defined = 0;
  return step::done;
}

step grow_common(symbol_resolution& r) {
  kov_link_symbol_entry* e = r.entry;
  if (e->state != LINK_SYM_COMMON) kov_assertion_failed(__FILE__, __LINE__);
  r.info->callbacks->on_duplicate_common(r.info, e, r.file, LINK_SYM_COMMON, r.value);
  if (e->state != LINK_SYM_COMMON || e->u.common.info == nullptr || r.value <= e->u.common.size) return step::done;
  // The larger symbol decides, so that it does not land in a small-commons section it no longer fits.
  kov_section* section = section_for_common(r.file, r.section);
  if (section == nullptr) return step::failed;
  e->u.common.size = r.value;
  e->u.common.info->alignment_power = common_alignment_power(r.value);
  e->u.common.info->section = section;
  return step::done;
}

void mark_referenced(symbol_resolution& r) {
  kov_link_symbol_entry* e = r.entry;
  if (e->undefined_next == nullptr && r.info->hash->undefined_tail != e) e->undefined_next = e;
}

void report_duplicate_definition(symbol_resolution& r) {
  r.info->callbacks->on_duplicate_definition(r.info, r.entry, r.file, r.section, r.value);
}

// No chain of links is longer than the table's entries with a warning entry in front of each.
uint64_t chain_limit(const kov_link_info* info) { return 2 * uint64_t{info->hash->table.count} + 4; }

// True when following the target's chain of indirect and warning links leads back to the entry: making the entry
// indirect would close a cycle that no lookup could leave.
bool target_leads_back(const symbol_resolution& r) {
  uint64_t limit = chain_limit(r.info);
  const kov_link_symbol_entry* t = r.target;
  for (uint64_t steps = 0; t != nullptr && steps <= limit; ++steps) {
    if (t == r.entry) return true;
    if (t->state != LINK_SYM_INDIRECT && t->state != LINK_SYM_WARNING) return false;
    t = t->u.indirect.target;
  }
  return t != nullptr;
}

step make_indirect(symbol_resolution& r) {
  kov_link_symbol_entry* e = r.entry;
  kov_link_symbol_entry* target = r.target;
  if (target_leads_back(r)) {
    kov_report_error("%pB: indirect symbol `%s' to `%s' is a loop", r.file, r.name, r.string);
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return step::failed;
  }
  if (target->state == LINK_SYM_NEW) make_undefined(r.info, target, r.file);
  auto old_state = static_cast<kov_link_symbol_state>(e->state);
  e->state = LINK_SYM_INDIRECT;
  e->u.indirect.target = target;
  // An entry that was already known counts as referenced: the reference passes on to the target.
  if (old_state == LINK_SYM_NEW) return step::done;
  r.row = KIND_UNDEFINED;
  return step::again;
}

step duplicate_indirect(symbol_resolution& r) {
  kov_link_symbol_entry* target = r.entry->u.indirect.target;
  if (r.entry->state == LINK_SYM_INDIRECT && target != nullptr) {
    // A strong definition may replace a version alias that points to a weak one.
    if (target->state == LINK_SYM_DEFINED_WEAK) {
      r.entry = target;
      return step::again;
    }
    if (r.string != nullptr && std::strcmp(target->root.key, r.string) == 0) return step::done;
  }
  report_duplicate_definition(r);
  return step::done;
}

// A warning entry takes the place of the entry in the table and wraps it: every later reference meets the warning.
step make_warning(symbol_resolution& r) {
  kov_hash_table* table = &r.info->hash->table;
  kov_link_symbol_entry* old_entry = r.entry;
  auto* sub = reinterpret_cast<kov_link_symbol_entry*>(table->constructor(nullptr, table, old_entry->root.key));
  if (sub == nullptr) return step::failed;
  *sub = *old_entry;
  sub->state = LINK_SYM_WARNING;
  sub->u.indirect.target = old_entry;
  const char* text = r.string;
  if (r.copy && text != nullptr) {
    size_t length = std::strlen(text) + 1;
    auto* stored = static_cast<char*>(kov_hash_pool_alloc(table, length));
    if (stored == nullptr) return step::failed;
    std::memcpy(stored, text, length);
    text = stored;
  }
  sub->u.indirect.warning = text;
  kov_hash_replace(table, &old_entry->root, &sub->root);
  if (r.out != nullptr) *r.out = sub;
  return step::done;
}

step warn_or_make_warning(symbol_resolution& r) {
  kov_link_symbol_entry* e = r.entry;
  if ((!r.info->lto_plugin_active && was_referenced(r.info, e)) || e->referenced_regular || e->referenced_dynamic) {
    r.info->callbacks->on_warning(r.info, r.string, e->root.key, file_of_entry(e), nullptr, 0);
    return step::done;
  }
  return make_warning(r);
}

step follow(symbol_resolution& r) {
  r.entry = r.entry->u.indirect.target;
  if (r.entry == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return step::done;
  }
  return step::again;
}

step warn_and_follow(symbol_resolution& r) {
  kov_link_symbol_entry* e = r.entry;
  if (e->u.indirect.warning != nullptr && r.file != nullptr && (r.file->flags & KOV_FILE_PLUGIN) == 0) {
    r.info->callbacks->on_warning(r.info, e->u.indirect.warning, e->root.key, r.file, nullptr, 0);
    e->u.indirect.warning = nullptr;  // given once
  }
  return follow(r);
}

step perform(symbol_resolution& r, kov_link_action action) {
  kov_link_symbol_entry* e = r.entry;
  switch (action) {
    case ACT_ABORT: kov_internal_abort(__FILE__, __LINE__, "_kov_generic_link_add_one_symbol");
    case ACT_NONE: return step::done;
    case ACT_MAKE_UNDEFINED: make_undefined(r.info, e, r.file); return step::done;
    case ACT_MAKE_UNDEFINED_WEAK:
      e->state = LINK_SYM_UNDEFINED_WEAK;
      e->u.undefined.file = r.file;
      return step::done;
    case ACT_DEFINE_COMMON:
      if (e->state != LINK_SYM_COMMON) kov_assertion_failed(__FILE__, __LINE__);
      r.info->callbacks->on_duplicate_common(r.info, e, r.file, LINK_SYM_DEFINED, 0);
      define(r, LINK_SYM_DEFINED);
      return step::done;
    case ACT_DEFINE: define(r, LINK_SYM_DEFINED); return step::done;
    case ACT_DEFINE_WEAK: define(r, LINK_SYM_DEFINED_WEAK); return step::done;
    case ACT_MAKE_COMMON: return make_common(r);
    case ACT_MARK_REFERENCED: mark_referenced(r); return step::done;
    case ACT_GROW_COMMON: return grow_common(r);
    case ACT_COMMON_MEETS_DEFINED:
      r.info->callbacks->on_duplicate_common(r.info, e, r.file, LINK_SYM_COMMON, r.value);
      return step::done;
    case ACT_DUPLICATE_DEFINITION: report_duplicate_definition(r); return step::done;
    case ACT_DUPLICATE_INDIRECT: return duplicate_indirect(r);
    case ACT_COMMON_TO_INDIRECT:
      if (e->state != LINK_SYM_COMMON) kov_assertion_failed(__FILE__, __LINE__);
      r.info->callbacks->on_duplicate_common(r.info, e, r.file, LINK_SYM_INDIRECT, 0);
      return make_indirect(r);
    case ACT_MAKE_INDIRECT: return make_indirect(r);
    case ACT_ADD_SET_ELEMENT:
      r.info->callbacks->on_set_element(r.info, e, KOV_RELOC_CTOR, r.file, r.section, r.value);
      return step::done;
    case ACT_MAKE_WARNING: return make_warning(r);
    case ACT_WARN_OR_MAKE_WARNING: return warn_or_make_warning(r);
    case ACT_FOLLOW: return follow(r);
    case ACT_MARK_REFERENCED_AND_FOLLOW: mark_referenced(r); return follow(r);
    case ACT_WARN_AND_FOLLOW: return warn_and_follow(r);
  }
  kov_internal_abort(__FILE__, __LINE__, "_kov_generic_link_add_one_symbol");
}

kov_link_symbol_entry* find_entry(symbol_resolution& r) {
  if (r.out != nullptr && *r.out != nullptr) return *r.out;
  if (r.row == KIND_UNDEFINED || r.row == KIND_UNDEFINED_WEAK)
    return kov_link_lookup_symbol_wrapped(r.file, r.info, r.name, true, r.copy, false);
  return kov_link_lookup_symbol(r.info->hash, r.name, true, r.copy, false);
}

bool wants_notice(const kov_link_info* info, const char* name) {
  return info->notice_all || (info->notice_hash != nullptr && kov_hash_find(info->notice_hash, name, false, false));
}

// Walks the action table until an action ends the walk. A walk longer than any chain of links is going round a
// cycle made outside this function.
bool resolve(symbol_resolution& r) {
  uint64_t limit = chain_limit(r.info);
  for (uint64_t steps = 0;; ++steps) {
    if (steps > limit) {
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return false;
    }
    switch (perform(r, ACTIONS[r.row][column_of(r.entry)])) {
      case step::done: return true;
      case step::failed: return false;
      case step::again: break;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Object files and archives

bool is_added_symbol(const kov_symbol* p) {
  constexpr kov_symbol_flags flags =
      KOV_SYM_INDIRECT | KOV_SYM_WARNING | KOV_SYM_GLOBAL | KOV_SYM_CONSTRUCTOR | KOV_SYM_WEAK;
  return (p->flags & flags) != 0 || is_undefined(p->section) || is_common(p->section) || is_indirect(p->section);
}

// The output keeps the input's own symbol record when both are of one format and it tells more than the one kept.
void keep_output_symbol(kov_link_info* info, kov_file* file, kov_symbol* p, kov_link_symbol_entry* entry) {
  if (info->output_file == nullptr || info->output_file->target != file->target) return;
  auto* e = reinterpret_cast<kov_generic_link_entry*>(entry);
  bool better = e->output_symbol == nullptr ||
                (!is_undefined(p->section) && (!is_common(p->section) || is_undefined(e->output_symbol->section)));
  if (!better) return;
  e->output_symbol = p;
  if (is_common(p->section)) p->flags |= KOV_SYM_OLD_COMMON;
}

bool add_symbol_list(kov_file* file, kov_link_info* info, kov_symbol** symbols, uint32_t count) {
  // Back pointers belong to this link: one left by an earlier link of the same file would name a freed entry.
  for (uint32_t i = 0; i < count; ++i)
    if (symbols[i] != nullptr) symbols[i]->user_data.p = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    kov_symbol* p = symbols[i];
    if (p == nullptr || p->name == nullptr || !is_added_symbol(p)) continue;
    // An indirect symbol is followed by its target, a warning symbol (whose name is the text) by the symbol warned
    // about.
    const char* name = p->name;
    const char* string = p->name;
    bool has_next = i + 1 < count && symbols[i + 1] != nullptr && symbols[i + 1]->name != nullptr;
    if (((p->flags & KOV_SYM_INDIRECT) != 0 || is_indirect(p->section)) && has_next) {
      string = symbols[++i]->name;
    } else if ((p->flags & KOV_SYM_WARNING) != 0 && has_next) {
      name = symbols[++i]->name;
    }
    kov_link_symbol_entry* entry = nullptr;
    if (!_kov_generic_link_add_one_symbol(info, file, name, p->flags, p->section, p->value, string, false, false,
                                          &entry))
      return false;
    // A constructor the link did nothing with passes through unchanged (a relocatable link keeps it).
    if ((p->flags & KOV_SYM_CONSTRUCTOR) != 0 && (entry == nullptr || entry->state == LINK_SYM_NEW)) {
      p->user_data.p = nullptr;
      continue;
    }
    keep_output_symbol(info, file, p, entry);
    p->user_data.p = entry;
  }
  return true;
}

bool add_object_symbols(kov_file* file, kov_link_info* info) {
  if (!kov_link_load_file_symbols(file)) return false;
  return add_symbol_list(file, info, file->output_symbols, file->symbol_count);
}

// The entries of the map already settled, and the entries grouped by the member they name, so that every entry of a
// pulled member can be marked at once.
struct entries_by_member {
  std::vector<std::pair<uint64_t, uint32_t>> sorted;

  std::vector<uint8_t> done;

  // Members the generic member test turned down since a member was last pulled. Its answer depends only on the
  // table, and turning a member down changes nothing there but commons (made from references, grown to the
  // largest size): until a member comes in, it would turn the same member down again. A map may name one member
  // any number of times; without this, each entry would scan the member's symbols once more.
  std::unordered_set<uint64_t> turned_down;

  bool build(const kov_ar_map_entry* map, uint32_t count) {
    try {
      sorted.reserve(count);
      done.assign(count, 0);
    } catch (const std::bad_alloc&) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) sorted.emplace_back(map[i].position, i);
    std::sort(sorted.begin(), sorted.end());
    return true;
  }

  void remember_turned_down(uint64_t position) {
    try {
      turned_down.insert(position);
    } catch (const std::bad_alloc&) {
      // Without the note the member is only asked again.
    }
  }

  // Marks every entry up to and including index that names the member at position.
  void mark_done(uint64_t position, uint32_t index) {
    auto first = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(position, uint32_t{0}));
    for (auto it = first; it != sorted.end() && it->first == position && it->second <= index; ++it) done[it->second] = 1;
  }
};

kov_link_symbol_entry* map_entry_reference(kov_link_info* info, const char* name) {
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, name, false, false, true);
  constexpr const char import_prefix[] = "__imp_";
  constexpr size_t prefix_length = sizeof import_prefix - 1;
  if (e == nullptr && info->pei386_auto_import != 0 && std::strncmp(name, import_prefix, prefix_length) == 0)
    e = kov_link_lookup_symbol(info->hash, name + prefix_length, false, false, true);
  return e;
}

// One pass over the map; *again is set when a pulled member left new undefined references behind.
bool search_map_pass(kov_file* archive, kov_link_info* info, kov_archive_member_test test,
                     entries_by_member& groups, bool* again) {
  std::vector<uint8_t>& done = groups.done;
  const kov_ar_data* data = kov_archive_data(archive);
  const kov_ar_map_entry* map = data->map;
  bool needed = false;
  bool opened = false;
  uint64_t last_position = 0;
  kov_file* member = nullptr;
  *again = false;
  for (uint32_t i = 0; i < data->map_count; ++i) {
    if (done[i]) continue;
    if (needed && opened && map[i].position == last_position) {
      done[i] = 1;
      continue;
    }
    if (map[i].name == nullptr) {
      kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
      return false;
    }
    kov_link_symbol_entry* e = map_entry_reference(info, map[i].name);
    if (e == nullptr) continue;
    if (e->state != LINK_SYM_UNDEFINED && e->state != LINK_SYM_COMMON) {
      // Defined: nothing here can change that. Weak references never pull members, but may become strong later.
      if (e->state != LINK_SYM_UNDEFINED_WEAK) done[i] = 1;
      continue;
    }
    if (!opened || last_position != map[i].position) {
      opened = true;
      last_position = map[i].position;
      member = kov_archive_member_at_offset(archive, last_position);
      if (member == nullptr || !kov_recognize_format(member, KOV_FORMAT_OBJECT)) return false;
    }
    bool generic = test == kov_generic_check_archive_member;
    if (generic && groups.turned_down.count(last_position) != 0) {
      needed = false;
      continue;
    }
    kov_link_symbol_entry* tail = info->hash->undefined_tail;
    if (!test(member, info, e, map[i].name, &needed)) return false;
    if (needed) {
      groups.turned_down.clear();
      groups.mark_done(last_position, i);
      if (tail != info->hash->undefined_tail) *again = true;
    } else if (generic) {
      groups.remember_turned_down(last_position);
    }
  }
  return true;
}

// Reads the symbol pointer list of a file through its target (the terminator included).
bool read_symbol_list(kov_file* file) {
  int64_t bound = file->target->symbol_table_bound(file);
  if (bound < 0) return false;
  uint64_t bytes = std::max<uint64_t>(static_cast<uint64_t>(bound), sizeof(kov_symbol*));
  auto* list = static_cast<kov_symbol**>(kov_pool_zalloc(file, bytes));
  if (list == nullptr) return false;
  int64_t count = file->target->read_symbol_table(file, list);
  if (count < 0) return false;
  if (static_cast<uint64_t>(count) >= bytes / sizeof(kov_symbol*) || count > UINT32_MAX) {
    // More symbols than the bound allowed for: the list has been overrun.
    kov_internal_abort(__FILE__, __LINE__, "kov_link_load_file_symbols");
  }
  file->output_symbols = list;
  file->symbol_count = static_cast<uint32_t>(count);
  return true;
}

}  // namespace

bool _kov_generic_link_add_one_symbol(kov_link_info* info, kov_file* file, const char* name, kov_symbol_flags flags,
                                      kov_section* section, uint64_t value, const char* string, bool copy,
                                      bool collect, kov_link_symbol_entry** entry) {
  if (section == nullptr) {
    // A symbol without a section says nothing about where it lives; it is taken as a reference.
    kov_assertion_failed(__FILE__, __LINE__);
    section = &kov_undefined_section;
  }
  symbol_resolution r{info, file, name, flags, section, value, string, copy, collect, entry, nullptr, nullptr,
                      kind_of_new_symbol(info, file, name, flags, section)};
  if (r.row == KIND_INDIRECT) {
    r.target = kov_link_lookup_symbol_wrapped(file, info, string, true, copy, false);
    if (r.target == nullptr) return false;
  }
  r.entry = find_entry(r);
  if (r.entry == nullptr) {
    if (entry != nullptr) *entry = nullptr;
    return false;
  }
  if (wants_notice(info, name) &&
      !info->callbacks->on_notice(info, r.entry, r.target, file, section, value, flags))
    return false;
  if (entry != nullptr) *entry = r.entry;
  return resolve(r);
}

bool kov_link_add_file_symbols_generic(kov_file* file, kov_link_info* info) {
  switch (file->format) {
    case KOV_FORMAT_OBJECT: return add_object_symbols(file, info);
    case KOV_FORMAT_ARCHIVE: return kov_link_search_archive(file, info, kov_generic_check_archive_member);
    default: kov_set_error(KOV_ERR_WRONG_FORMAT); return false;
  }
}

bool kov_link_search_archive_map(kov_file* archive, kov_link_info* info, kov_archive_member_test test) {
  const kov_ar_data* data = kov_archive_data(archive);
  if (data == nullptr || data->map_count == 0) return true;
  if (data->map == nullptr) {
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  entries_by_member groups;
  if (!groups.build(data->map, data->map_count)) return false;
  for (bool again = true; again;)
    if (!search_map_pass(archive, info, test, groups, &again)) return false;
  return true;
}

bool kov_link_search_archive(kov_file* archive, kov_link_info* info, kov_archive_member_test test) {
  if (!archive->has_armap) {
    // An empty archive needs no map. Anything else has members that only a map could say are needed.
    if (kov_archive_next_member(archive, nullptr) == nullptr && kov_last_error() == KOV_ERR_NO_MORE_MEMBERS)
      return true;
    kov_set_error(KOV_ERR_NO_INDEX);
    return false;
  }
  return kov_link_search_archive_map(archive, info, test);
}

bool kov_generic_check_archive_member(kov_file* member, kov_link_info* info, kov_link_symbol_entry*, const char*,
                                      bool* needed) {
  *needed = false;
  if (!kov_link_load_file_symbols(member)) return false;
  for (uint32_t i = 0; i < member->symbol_count; ++i) {
    kov_symbol* p = member->output_symbols[i];
    if (p == nullptr || p->name == nullptr) continue;
    bool common = is_common(p->section);
    if (!common && (p->flags & (KOV_SYM_GLOBAL | KOV_SYM_INDIRECT | KOV_SYM_WEAK)) == 0) continue;
    kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, p->name, false, false, true);
    if (e == nullptr || (e->state != LINK_SYM_UNDEFINED && e->state != LINK_SYM_COMMON)) continue;

    // A definition pulls the member in; so does a common when the reference came from the linker itself (no file
    // holds it, so the member must supply the storage).
    if (!common || (e->state == LINK_SYM_UNDEFINED && e->u.undefined.file == nullptr)) {
      *needed = true;
      kov_file* chosen = member;
      if (!info->callbacks->on_archive_member(info, member, p->name, &chosen)) return false;
      if (chosen == nullptr) chosen = member;
      return chosen->target->link_add_symbols(chosen, info);
    }

    // A common meeting a reference makes the reference a common of the referencing file, without the member.
    uint64_t size = p->value + (p->section != nullptr ? p->section->vma : 0);
    if (e->state == LINK_SYM_UNDEFINED) {
      kov_file* referencing = e->u.undefined.file;
      auto* common_info =
          static_cast<kov_link_common_info*>(kov_hash_pool_alloc(&info->hash->table, sizeof(kov_link_common_info)));
      if (common_info == nullptr) return false;
      common_info->alignment_power = common_alignment_power(size);
      common_info->section =
          named_common_section(referencing, p->section == &kov_common_section ? "COMMON" : p->section->name);
      if (common_info->section == nullptr) return false;
      e->state = LINK_SYM_COMMON;
      e->u.common.info = common_info;
      e->u.common.size = size;
    } else if (size > e->u.common.size) {
      e->u.common.size = size;
    }
  }
  return true;
}

bool kov_link_load_file_symbols(kov_file* file) {
  // Read once: the symbols carry the back pointers to their entries for the rest of the link.
  if (file->output_symbols != nullptr) return true;
  return read_symbol_list(file);
}

bool kov_generic_link_symbols_ready(kov_file* file) {
  return file->output_symbols != nullptr || kov_link_load_file_symbols(file);
}

void kov_generic_link_symbols_only(kov_section* section, kov_link_info*) {
  section->info_type = KOV_SEC_INFO_JUST_SYMS;
  section->output_section = &kov_absolute_section;
  section->output_offset = section->vma;
}

bool kov_generic_place_common(kov_file* output, kov_link_info*, kov_link_symbol_entry* entry) {
  if (entry == nullptr || entry->state != LINK_SYM_COMMON || entry->u.common.info == nullptr ||
      entry->u.common.info->section == nullptr) {
    // Only a common has a size and a section to be placed in.
    kov_assertion_failed(__FILE__, __LINE__);
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  uint64_t size = entry->u.common.size;
  uint32_t power = entry->u.common.info->alignment_power;
  kov_section* section = entry->u.common.info->section;

  // A section without an alignment requirement is not padded for the symbol.
  uint64_t alignment = 1;
  if (power > 0) {
    alignment = power < 64 ? uint64_t{kov_octets_per_unit(output, section)} << power : 0;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
      kov_assertion_failed(__FILE__, __LINE__);
      alignment = 1;
    }
  }
  section->size = (section->size + alignment - 1) & ~(alignment - 1);
  if (power > section->alignment_power) section->alignment_power = power;

  entry->state = LINK_SYM_DEFINED;
  entry->u.defined.section = section;
  entry->u.defined.value = section->size;
  section->size += size;
  section->flags |= KOV_SEC_ALLOC;
  section->flags &= ~(KOV_SEC_IS_COMMON | KOV_SEC_HAS_CONTENTS);
  return true;
}

kov_link_symbol_entry* kov_generic_define_section_bound_symbol(kov_link_info* info, const char* name,
                                                               kov_section* section) {
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, name, false, false, true);
  if (e == nullptr || e->script_defined || (e->state != LINK_SYM_UNDEFINED && e->state != LINK_SYM_UNDEFINED_WEAK))
    return nullptr;
  e->state = LINK_SYM_DEFINED;
  e->u.defined.section = section;
  e->u.defined.value = 0;
  return e;
}

bool kov_link_check_byte_order(kov_file* input, kov_link_info* info) {
  if (info->output_file == nullptr) return true;
  kov_byte_order in = input->target->data_order;
  kov_byte_order out = info->output_file->target->data_order;
  if (in == out || in == KOV_UNKNOWN_ENDIAN || out == KOV_UNKNOWN_ENDIAN) return true;
  if (in == KOV_LITTLE_ENDIAN)
    kov_report_error("%pB: compiled for a little endian system and target is big endian", input);
  else
    kov_report_error("%pB: compiled for a big endian system and target is little endian", input);
  kov_set_error(KOV_ERR_WRONG_FORMAT);
  return false;
}
