// DWARF lookups: the nearest source position of an address, the line of a symbol, inlined callers, ELF function symbols.
#include "kov/dwarf.h"

#include "kov/elf.h"
#include "support/hashtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool build_function_index(dwarf_comp_unit* unit) {
  if (unit->function_index != nullptr) return true;
  uint32_t count = unit->function_count;
  auto* index =
      static_cast<dwarf_function_range_entry*>(kov_pool_alloc(unit->file, uint64_t{count} * sizeof(dwarf_function_range_entry) + 1));
  if (index == nullptr) return false;
  uint32_t n = 0;
  // Records are listed newest first; positions count in creation order.
  for (dwarf_function_record* f = unit->functions; f != nullptr && n < count; f = f->prev, ++n) {
    uint64_t low = ~uint64_t{0}, high = 0;
    for (const dwarf_arange* r = &f->ranges; r != nullptr; r = r->next) {
      if (r->high == 0 && r == &f->ranges) continue;
      low = std::min(low, r->low);
      high = std::max(high, r->high);
    }
    index[n] = dwarf_function_range_entry{f, low, high, count - 1 - n};
  }
  std::sort(index, index + n, [](const dwarf_function_range_entry& a, const dwarf_function_range_entry& b) {
    if (a.low != b.low) return a.low < b.low;
    if (a.high != b.high) return a.high < b.high;
    return a.position < b.position;
  });
  for (uint32_t i = 1; i < n; ++i) index[i].high = std::max(index[i].high, index[i - 1].high);
  unit->function_index = index;
  unit->function_count = n;
  return true;
}

// The innermost function whose ranges hold the address: the smallest containing range, the later record on ties.
dwarf_function_record* function_at(dwarf_comp_unit* unit, uint64_t address) {
  if (unit->functions == nullptr || !build_function_index(unit) || unit->function_count == 0) return nullptr;
  dwarf_function_range_entry* begin = unit->function_index;
  dwarf_function_range_entry* end = begin + unit->function_count;
  if (end[-1].high <= address) return nullptr;
  // Running maxima of high make "high > address" monotone, so the first candidate is found by bisection.
  dwarf_function_range_entry* e =
      std::partition_point(begin, end, [address](const dwarf_function_range_entry& x) { return x.high <= address; });
  dwarf_function_record* best = nullptr;
  uint64_t best_size = 0;
  uint32_t best_position = 0;
  for (; e != end && e->low <= address; ++e) {
    for (const dwarf_arange* r = &e->record->ranges; r != nullptr; r = r->next) {
      if (!(r->low <= address && address < r->high)) continue;
      uint64_t size = r->high - r->low;
      if (best == nullptr || size < best_size || (size == best_size && e->position > best_position)) {
        best = e->record;
        best_size = size;
        best_position = e->position;
      }
    }
  }
  return best;
}

uint64_t unit_find_nearest_line(dwarf_comp_unit* unit, uint64_t address, const char** file_name,
                                dwarf_function_record** function, unsigned* line, unsigned* discriminator) {
  if (!dwarf_unit_decode(unit)) return 0;
  *function = function_at(unit, address);
  return dwarf_line_table_lookup(unit->line_table, address, file_name, line, discriminator);
}

// What one address lookup has found over the units it asked; nothing of it outlives the lookup, so that an address
// answers the same whatever was asked before.
struct line_answer {
  const char* file = nullptr;
  dwarf_function_record* function = nullptr;
  unsigned line = 0;
  unsigned discriminator = 0;
  uint64_t best_span = ~uint64_t{0};
  bool matched = false;  // some unit had a line sequence over the address

  // Asks one unit. Its answer is taken when its sequence is no wider than the best so far (a unit asked later wins
  // a tie); what it leaves unanswered (no file, no function, line 0) keeps the answer of an earlier unit.
  void ask(dwarf_comp_unit* unit, uint64_t address) {
    const char* f = nullptr;
    dwarf_function_record* fn = nullptr;
    unsigned l = 0, disc = 0;
    uint64_t span = unit_find_nearest_line(unit, address, &f, &fn, &l, &disc);
    if (span == 0) return;
    matched = true;
    if (span > best_span) return;
    if (f != nullptr) file = f;
    if (fn != nullptr) function = fn;
    if (disc != 0) discriminator = disc;
    if (l != 0) line = l;
    best_span = span;
  }
};

bool unit_find_symbol_line(dwarf_comp_unit* unit, kov_symbol* symbol, uint64_t address, const char** file_name,
                           unsigned* line) {
  if (!dwarf_unit_decode(unit)) return false;
  if ((symbol->flags & KOV_SYM_FUNCTION) != 0) {
    dwarf_function_record* best = nullptr;
    uint64_t best_size = 0;
    for (dwarf_function_record* f = unit->functions; f != nullptr; f = f->prev) {
      if (f->section != nullptr && f->section != symbol->section) continue;
      if (f->name == nullptr || std::strcmp(f->name, symbol->name) != 0) continue;
      for (const dwarf_arange* r = &f->ranges; r != nullptr; r = r->next) {
        if (!(r->low <= address && address < r->high)) continue;
        if (best == nullptr || r->high - r->low < best_size) {
          best = f;
          best_size = r->high - r->low;
        }
      }
    }
    if (best == nullptr) return false;
    best->section = symbol->section;
    *file_name = best->file;
    *line = static_cast<unsigned>(best->line);
    return true;
  }
  for (dwarf_variable_record* v = unit->variables; v != nullptr; v = v->prev) {
    if (v->on_stack || v->file == nullptr || v->name == nullptr || v->address != address) continue;
    if (v->section != nullptr && v->section != symbol->section) continue;
    if (std::strcmp(v->name, symbol->name) != 0) continue;
    v->section = symbol->section;
    *file_name = v->file;
    *line = static_cast<unsigned>(v->line);
    return true;
  }
  return false;
}

dwarf_name_entry* name_entry(kov_file* file, dwarf_name_table* table, const char* name, bool create) {
  uint32_t hash = kov_hash_string(name, nullptr);
  dwarf_name_entry** bucket = &table->buckets[hash % DWARF_NAME_BUCKETS];
  for (dwarf_name_entry* e = *bucket; e != nullptr; e = e->next)
    if (e->hash == hash && std::strcmp(e->name, name) == 0) return e;
  if (!create) return nullptr;
  auto* e = static_cast<dwarf_name_entry*>(kov_pool_zalloc(file, sizeof(dwarf_name_entry)));
  if (e == nullptr) return nullptr;
  *e = dwarf_name_entry{*bucket, name, hash, nullptr};
  *bucket = e;
  return e;
}

bool enter_name(kov_file* file, dwarf_name_table* table, const char* name, void* record) {
  dwarf_name_entry* e = name_entry(file, table, name, true);
  if (e == nullptr) return false;
  auto* node = static_cast<dwarf_name_node*>(kov_pool_alloc(file, sizeof(dwarf_name_node)));
  if (node == nullptr) return false;
  *node = dwarf_name_node{e->records, record};
  e->records = node;
  return true;
}

// Enters the names of the units read since the last update, oldest first, so that each list is newest first.
bool update_name_tables(dwarf_debug_state* state) {
  dwarf_debug_file* d = &state->main_file;
  if (d->units == state->hashed_units_head) return true;
  dwarf_comp_unit* u = state->hashed_units_head != nullptr ? state->hashed_units_head->newer : d->oldest_unit;
  kov_file* file = state->owner;
  for (; u != nullptr; u = u->newer) {
    if (u->names_hashed) continue;
    if (!dwarf_unit_decode(u)) continue;  // a damaged unit contributes no names
    // Records are listed newest first: collect them to enter the oldest first.
    uint32_t functions = 0, variables = 0;
    for (dwarf_function_record* f = u->functions; f != nullptr; f = f->prev) ++functions;
    for (dwarf_variable_record* v = u->variables; v != nullptr; v = v->prev) ++variables;
    auto** order = static_cast<void**>(kov_pool_alloc(file, (uint64_t{functions} + variables + 1) * sizeof(void*)));
    if (order == nullptr) {
      state->name_table_status = 2;
      return false;
    }
    uint32_t n = functions;
    for (dwarf_function_record* f = u->functions; f != nullptr; f = f->prev) order[--n] = f;
    for (uint32_t i = 0; i < functions; ++i) {
      auto* f = static_cast<dwarf_function_record*>(order[i]);
      if (f->name != nullptr && !enter_name(file, state->function_names, f->name, f)) {
        state->name_table_status = 2;
        return false;
      }
    }
    n = variables;
    for (dwarf_variable_record* v = u->variables; v != nullptr; v = v->prev) order[--n] = v;
    bool ok = true;
    for (uint32_t i = 0; i < variables && ok; ++i) {
      auto* v = static_cast<dwarf_variable_record*>(order[i]);
      if (!v->on_stack && v->file != nullptr && v->name != nullptr)
        ok = enter_name(file, state->variable_names, v->name, v);
    }
    u->names_hashed = true;
    if (!ok) {
      state->name_table_status = 2;
      return false;
    }
  }
  state->hashed_units_head = d->units;
  return true;
}

// A lookup by symbol through the name tables.
bool find_by_name(dwarf_debug_state* state, kov_symbol* symbol, uint64_t address, const char** file_name,
                  unsigned* line) {
  bool function = (symbol->flags & KOV_SYM_FUNCTION) != 0;
  dwarf_name_entry* e = name_entry(state->owner, function ? state->function_names : state->variable_names,
                                   symbol->name, false);
  if (e == nullptr) return false;
  if (function) {
    dwarf_function_record* best = nullptr;
    uint64_t best_size = 0;
    for (dwarf_name_node* n = e->records; n != nullptr; n = n->next) {
      auto* f = static_cast<dwarf_function_record*>(n->record);
      if (f->section != nullptr && f->section != symbol->section) continue;
      for (const dwarf_arange* r = &f->ranges; r != nullptr; r = r->next) {
        if (!(r->low <= address && address < r->high)) continue;
        if (best == nullptr || r->high - r->low < best_size) {
          best = f;
          best_size = r->high - r->low;
        }
      }
    }
    if (best == nullptr) return false;
    best->section = symbol->section;
    *file_name = best->file;
    *line = static_cast<unsigned>(best->line);
    return true;
  }
  for (dwarf_name_node* n = e->records; n != nullptr; n = n->next) {
    auto* v = static_cast<dwarf_variable_record*>(n->record);
    if (v->address != address || (v->section != nullptr && v->section != symbol->section)) continue;
    v->section = symbol->section;
    *file_name = v->file;
    *line = static_cast<unsigned>(v->line);
    return true;
  }
  return false;
}

bool has_ranges(const dwarf_comp_unit* unit) { return unit->ranges.high != 0 || unit->ranges.next != nullptr; }

bool unit_may_hold(const dwarf_comp_unit* unit, uint64_t address) {
  if (!has_ranges(unit)) return true;  // no ranges: ask the line table
  return unit->error == 0 && dwarf_ranges_contain(&unit->ranges, address);
}

}  // namespace

// -------------------------------------------------------------------------------------------------------------
// The unit index: every range of the units read so far in one array sorted by start, so that the units around an
// address are found by bisection instead of by walking every unit's range list.

struct dwarf_unit_range {
  uint64_t low;
  uint64_t high;
  uint64_t running_high;  // the highest end of this and every earlier entry
  dwarf_comp_unit* unit;
};

struct dwarf_unit_index {
  std::vector<dwarf_unit_range> ranges;
  std::vector<dwarf_comp_unit*> rangeless;   // units without ranges: their line tables decide, so they are always asked
  std::vector<dwarf_comp_unit*> candidates;  // the units around one address
  bool failed = false;                       // an allocation failed: lookups walk the units instead
};

void dwarf_note_unit_ranges(dwarf_comp_unit* unit) {
  if (unit->ranges_changed) return;
  dwarf_debug_file* d = unit->debug_file;
  unit->ranges_changed = true;
  unit->next_changed = d->changed_units;
  d->changed_units = unit;
}

void dwarf_free_unit_index(dwarf_debug_file* debug_file) {
  delete debug_file->unit_index;
  debug_file->unit_index = nullptr;
  debug_file->changed_units = nullptr;
}

namespace {

// Takes the units read or grown since the last lookup: their old entries go, their current ranges are sorted in
// and the running maxima are made again. False when the index cannot be used.
bool refresh_unit_index(dwarf_debug_file* d) {
  if (d->unit_index == nullptr) {
    d->unit_index = new (std::nothrow) dwarf_unit_index;
    if (d->unit_index == nullptr) return false;
  }
  dwarf_unit_index& index = *d->unit_index;
  if (index.failed) return false;
  if (d->changed_units == nullptr) return true;
  try {
    std::erase_if(index.ranges, [](const dwarf_unit_range& r) { return r.unit->ranges_changed; });
    std::erase_if(index.rangeless, [](const dwarf_comp_unit* u) { return u->ranges_changed; });
    auto kept = static_cast<std::ptrdiff_t>(index.ranges.size());
    for (dwarf_comp_unit* u = d->changed_units; u != nullptr; u = u->next_changed) {
      if (!has_ranges(u)) {
        index.rangeless.push_back(u);
        continue;
      }
      for (const dwarf_arange* r = &u->ranges; r != nullptr; r = r->next)
        if (r->low < r->high) index.ranges.push_back(dwarf_unit_range{r->low, r->high, 0, u});
    }
    auto by_start = [](const dwarf_unit_range& a, const dwarf_unit_range& b) {
      if (a.low != b.low) return a.low < b.low;
      if (a.high != b.high) return a.high < b.high;
      return a.unit->number < b.unit->number;
    };
    std::sort(index.ranges.begin() + kept, index.ranges.end(), by_start);
    std::inplace_merge(index.ranges.begin(), index.ranges.begin() + kept, index.ranges.end(), by_start);
  } catch (const std::bad_alloc&) {
    index.failed = true;
    return false;
  }
  uint64_t running = 0;
  for (dwarf_unit_range& r : index.ranges) running = r.running_high = std::max(running, r.high);
  for (dwarf_comp_unit* u = d->changed_units; u != nullptr;) {
    dwarf_comp_unit* next = u->next_changed;
    u->ranges_changed = false;
    u->next_changed = nullptr;
    u = next;
  }
  d->changed_units = nullptr;
  return true;
}

// The units read so far that may hold the address, newest first (so that an older unit, asked later, wins a tie):
// those with a range around it, a damaged one passed over, and every unit without ranges.
template <typename Ask>
void ask_units_that_may_hold(dwarf_debug_file* d, uint64_t address, Ask ask) {
  bool indexed = refresh_unit_index(d);
  if (indexed) {
    dwarf_unit_index& index = *d->unit_index;
    try {
      index.candidates.assign(index.rangeless.begin(), index.rangeless.end());
      // Running maxima of high make "running_high > address" monotone, so the first candidate is found by bisection.
      auto e = std::partition_point(index.ranges.begin(), index.ranges.end(),
                                    [address](const dwarf_unit_range& r) { return r.running_high <= address; });
      for (; e != index.ranges.end() && e->low <= address; ++e)
        if (address < e->high && e->unit->error == 0) index.candidates.push_back(e->unit);
    } catch (const std::bad_alloc&) {
      indexed = false;
    }
    if (indexed) {
      auto& c = index.candidates;
      std::sort(c.begin(), c.end(), [](const dwarf_comp_unit* a, const dwarf_comp_unit* b) { return a->number > b->number; });
      c.erase(std::unique(c.begin(), c.end()), c.end());
      // Asking decodes units, which adds the ranges of their line sequences; the index takes them at the next lookup.
      for (dwarf_comp_unit* u : c) ask(u);
      return;
    }
  }
  for (dwarf_comp_unit* u = d->units; u != nullptr; u = u->older)
    if (unit_may_hold(u, address)) ask(u);
}

// The nearest line of an address over every unit that may hold it. All units are read first, their headers and
// unit entries only (a unit's lines and entries are decoded when an address falls in it): a lookup that stopped at
// the first unit to match would answer by what earlier lookups happened to read.
line_answer find_nearest_line(dwarf_debug_state* state, uint64_t address) {
  dwarf_debug_file* d = &state->main_file;
  while (dwarf_read_next_unit(state, d) != nullptr) {
  }
  line_answer answer;
  ask_units_that_may_hold(d, address, [&](dwarf_comp_unit* u) { answer.ask(u, address); });
  return answer;
}

// The section of the separate debug file that stands for a section of the program.
kov_section* debug_twin(kov_file* owner, kov_file* debug, kov_section* section) {
  kov_section* d = debug->first_section;
  for (kov_section* o = owner->first_section; o != nullptr && d != nullptr; o = o->next, d = d->next) {
    if ((d->flags & KOV_SEC_DEBUGGING) != 0) break;
    if (o == section && std::strcmp(o->name, d->name) == 0) return d;
  }
  return nullptr;
}

}  // namespace

int kov_dwarf2_lookup_source_position(kov_file* file, kov_symbol** symbols, kov_symbol* symbol, kov_section* section,
                                      uint64_t offset, const char** file_name, const char** function_name,
                                      unsigned* line, unsigned* discriminator, const kov_debug_section_name* names,
                                      dwarf_debug_state** slot) {
  *file_name = nullptr;
  if (function_name != nullptr) *function_name = nullptr;
  *line = 0;
  if (discriminator != nullptr) *discriminator = 0;
  bool relocatable = (file->flags & (KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) == 0;
  if (!kov_dwarf2_load_state(file, nullptr, names, symbols, slot, relocatable)) return 0;
  dwarf_debug_state* state = *slot;
  struct unplace_guard {
    dwarf_debug_state* state;
    bool active;
    ~unplace_guard() {
      if (active) dwarf_unplace_sections(state);
    }
  } guard{state, relocatable};

  bool by_symbol = symbol != nullptr;
  uint64_t address = offset;
  if (by_symbol) {
    section = symbol->section;
    address = symbol->value;
  } else if (section == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return 0;
  } else if (symbols != nullptr && (section->flags & KOV_SEC_CODE) == 0) {
    // A data address named by a symbol is looked up as that symbol's declaration.
    for (kov_symbol** s = symbols; *s != nullptr; ++s) {
      kov_symbol* q = *s;
      if (q->owner != file || q->section != section || q->value != offset || (q->flags & KOV_SYM_SECTION_SYM) != 0)
        continue;
      symbol = q;
      by_symbol = true;
      if ((q->flags & KOV_SYM_GLOBAL) != 0) break;
    }
  }
  address += dwarf_section_address(section);
  dwarf_debug_file* d = &state->main_file;
  if (d->info_buffer == nullptr) return 0;
  state->inliner_chain = nullptr;

  int result = 0;
  bool found = false;
  dwarf_function_record* function = nullptr;
  if (by_symbol) {
    // From the 101st lookup by symbol on, names are found through tables kept up to date as units are read.
    if (state->name_table_status == 0 && state->lookup_count++ > 99) {
      state->function_names = static_cast<dwarf_name_table*>(kov_pool_zalloc(file, sizeof(dwarf_name_table)));
      state->variable_names = static_cast<dwarf_name_table*>(kov_pool_zalloc(file, sizeof(dwarf_name_table)));
      state->name_table_status = state->function_names != nullptr && state->variable_names != nullptr ? 1 : 2;
      if (state->name_table_status == 1 && !update_name_tables(state)) state->name_table_status = 2;
    }
    bool tables = state->name_table_status == 1 && update_name_tables(state);
    if (tables) found = find_by_name(state, symbol, address, file_name, line);
    for (dwarf_comp_unit* u = d->units; u != nullptr && !found && !tables; u = u->older) {
      if ((symbol->flags & KOV_SYM_FUNCTION) != 0 && !unit_may_hold(u, address)) continue;
      found = unit_find_symbol_line(u, symbol, address, file_name, line);
    }
    while (!found) {
      dwarf_comp_unit* u = dwarf_read_next_unit(state, d);
      if (u == nullptr) break;
      if ((symbol->flags & KOV_SYM_FUNCTION) != 0 && !unit_may_hold(u, address)) continue;
      found = unit_find_symbol_line(u, symbol, address, file_name, line);
    }
    if (tables) update_name_tables(state);
  } else {
    line_answer answer = find_nearest_line(state, address);
    *file_name = answer.file;
    *line = answer.line;
    if (discriminator != nullptr) *discriminator = answer.discriminator;
    function = answer.function;
    found = answer.line != 0 || answer.matched;
    if (function != nullptr && function->tag == static_cast<int32_t>(dwarf::TAG_inlined_subroutine))
      state->inliner_chain = function;
  }
  result = found ? 1 : 0;

  if (function_name != nullptr) {
    if (function != nullptr && function->is_linkage) *function_name = function->name;
    if (*function_name == nullptr || (function != nullptr && !function->is_linkage)) {
      kov_section* search_section = section;
      kov_symbol** search_symbols = symbols;
      kov_file* search_file = file;
      if (d->file != file) {
        if (kov_section* twin = debug_twin(file, d->file, section)) {
          search_section = twin;
          search_symbols = d->symbols;
          search_file = d->file;
        }
      }
      const char* symbol_name = nullptr;
      kov_symbol* fs = nullptr;
      if (search_symbols != nullptr && elf_is_elf_file(search_file))
        fs = kov_dwarf2_elf_function_for_address(search_file, search_symbols, search_section, offset,
                                                 *file_name == nullptr ? file_name : nullptr, &symbol_name);
      if (function == nullptr || function->name == nullptr) {
        if (fs != nullptr) {
          *function_name = symbol_name;
          if (result == 0) result = 2;
        }
      } else if (!function->is_linkage) {
        if (fs != nullptr && fs->value + dwarf_section_address(section) == function->ranges.low)
          function->name = symbol_name;
        function->is_linkage = true;
        *function_name = function->name;
      }
    }
  }
  return result;
}

bool kov_dwarf2_next_inliner(kov_file*, const char** file_name, const char** function_name, unsigned* line,
                             dwarf_debug_state** slot) {
  if (slot == nullptr || *slot == nullptr) return false;
  dwarf_debug_state* state = *slot;
  dwarf_function_record* f = state->inliner_chain;
  if (f == nullptr || f->caller == nullptr) return false;
  *file_name = f->call_file;
  *function_name = f->caller->name;
  *line = static_cast<unsigned>(f->call_line);
  state->inliner_chain = f->caller;
  return true;
}

namespace {

uint32_t symbol_name_hash(const void* element) {
  return open_hash_string_hash(static_cast<const kov_symbol*>(element)->name);
}

int symbol_name_equal(const void* a, const void* b) {
  return std::strcmp(static_cast<const kov_symbol*>(a)->name, static_cast<const kov_symbol*>(b)->name) == 0;
}

}  // namespace

// Formats whose symbol table and debugging information disagree by a constant (a program relocated after its
// debugging information was written) learn the difference from the first function both name.
int64_t kov_dwarf2_symbol_bias(kov_symbol** symbols, dwarf_debug_state** slot) {
  if (slot == nullptr || *slot == nullptr || symbols == nullptr) return 0;
  dwarf_debug_state* state = *slot;
  open_hash_table* functions = open_hash_create(10, symbol_name_hash, symbol_name_equal, nullptr);
  for (kov_symbol** s = symbols; *s != nullptr; ++s) {
    if (((*s)->flags & KOV_SYM_FUNCTION) == 0 || (*s)->section == nullptr || (*s)->name == nullptr) continue;
    *open_hash_find_slot(functions, *s, 1) = *s;  // a later symbol of a name takes the earlier one's place
  }
  int64_t bias = 0;
  bool found = false;
  for (dwarf_comp_unit* unit = state->main_file.units; unit != nullptr && !found; unit = unit->older) {
    dwarf_unit_decode(unit);
    for (dwarf_function_record* f = unit->functions; f != nullptr && !found; f = f->prev) {
      // An inlined instance lies inside its caller, not at the address of the function it names.
      if (f->name == nullptr || f->ranges.low == 0 || f->tag == dwarf::TAG_inlined_subroutine) continue;
      kov_symbol probe{};
      probe.name = f->name;
      auto* symbol = static_cast<kov_symbol*>(open_hash_find(functions, &probe));
      if (symbol == nullptr) continue;
      bias = static_cast<int64_t>(f->ranges.low - (symbol->value + symbol->section->vma));
      found = true;
    }
  }
  open_hash_delete(functions);
  return bias;
}

kov_symbol* kov_dwarf2_elf_function_for_address(kov_file* file, kov_symbol** symbols, kov_section* section,
                                                uint64_t offset, const char** file_name, const char** function_name) {
  if (symbols == nullptr || !elf_is_elf_file(file)) return nullptr;
  elf_file_data* data = elf_data(file);
  auto* cache = static_cast<elf_function_cache*>(data->function_cache);
  if (cache == nullptr) {
    cache = static_cast<elf_function_cache*>(kov_pool_zalloc(file, sizeof(elf_function_cache)));
    if (cache == nullptr) return nullptr;
    data->function_cache = cache;
  }
  bool cached = cache->section == section && cache->function != nullptr && cache->function->value <= offset &&
                offset - cache->function->value < cache->function_size;
  if (!cached) {
    *cache = elf_function_cache{};
    cache->section = section;
    enum { NOTHING_SEEN, SYMBOL_SEEN, FILE_AFTER_SYMBOL } seen = NOTHING_SEEN;
    kov_symbol* current_file = nullptr;
    uint64_t best_start = 0;
    for (kov_symbol** p = symbols; *p != nullptr; ++p) {
      kov_symbol* s = *p;
      if ((s->flags & KOV_SYM_FILE) != 0) {
        current_file = s;
        if (seen == SYMBOL_SEEN) seen = FILE_AFTER_SYMBOL;
        continue;
      }
      uint64_t start = 0;
      uint64_t size = elf_hooks(file)->function_symbol_size(s, section, &start);
      if (size != 0 && start <= offset &&
          (start > best_start || (start == best_start && size > cache->function_size) || cache->function == nullptr)) {
        cache->function = s;
        cache->function_size = size;
        best_start = start;
        // A global symbol comes after every file's local symbols: only before a second file symbol does the
        // current file symbol still name its file.
        cache->file_name = current_file != nullptr && ((s->flags & KOV_SYM_LOCAL) != 0 || seen != FILE_AFTER_SYMBOL)
                               ? current_file->name
                               : nullptr;
      }
      if (seen == NOTHING_SEEN) seen = SYMBOL_SEEN;
    }
  }
  if (cache->function == nullptr) return nullptr;
  if (file_name != nullptr) *file_name = cache->file_name;
  if (function_name != nullptr) *function_name = cache->function->name;
  return cache->function;
}
