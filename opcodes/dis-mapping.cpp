// The mapping-symbol index of the disassemblers that tell code from data by mapping symbols.
#include "opcodes/dis-mapping.h"

#include <algorithm>
#include <functional>

namespace {

bool in_section(const kov_symbol* symbol, const kov_section* section) {
  return section == nullptr || symbol->section == section;
}

}  // namespace

int32_t mapping_symbol_index::find(uint64_t address, const disassembler_context* context, int32_t remembered,
                                   bool remembered_usable, int* kind) {
  if (context->symbol_table == nullptr || context->symbol_table_size <= 0) return -1;
  use(context);
  int found_kind = 0;
  bool stale;
  int32_t found = search(address, context, remembered, remembered_usable, &found_kind, &stale);
  if (stale) {
    build(context->symbol_table, context->symbol_table_size);
    found = search(address, context, remembered, remembered_usable, &found_kind, &stale);
  }
  if (found >= 0) *kind = found_kind;
  return found;
}

int32_t mapping_symbol_index::next_symbol_above(int32_t from, uint64_t address, const disassembler_context* context,
                                                const kov_section* section) {
  if (context->symbol_table == nullptr || context->symbol_table_size <= 0) return -1;
  use(context);
  bool stale;
  int32_t next = scan_above(from, address, context, section, &stale);
  if (stale) {
    build(context->symbol_table, context->symbol_table_size);
    next = scan_above(from, address, context, section, &stale);
  }
  return next;
}

// Indexes the context's table unless it is the one indexed last (the same array, size and end symbols).
void mapping_symbol_index::use(const disassembler_context* context) {
  kov_symbol* const* table = context->symbol_table;
  int32_t size = context->symbol_table_size;
  if (table == table_ && size == size_ && size > 0 && table[0] == first_ && table[size - 1] == last_) return;
  build(table, size);
}

void mapping_symbol_index::build(kov_symbol* const* table, int32_t size) {
  table_ = table;
  size_ = size;
  first_ = size > 0 ? table[0] : nullptr;
  last_ = size > 0 ? table[size - 1] : nullptr;
  addresses_.clear();
  mappings_.clear();
  all_mappings_.clear();
  symbols_.clear();
  for (int32_t i = 0; i < size; ++i) {
    const kov_symbol* symbol = table[i];
    addresses_.push_back(mapping_symbol_address(symbol));
    symbols_.push_back({symbol->section, i, 0});
    int kind;
    if (classify_(symbol, &kind)) mappings_.push_back({symbol->section, i, kind});
  }
  sorted_ = std::is_sorted(addresses_.begin(), addresses_.end());
  all_mappings_ = mappings_;
  // Stable: within a section the entries stay in index order.
  auto section_before = [](const entry& a, const entry& b) { return std::less<>()(a.section, b.section); };
  std::stable_sort(mappings_.begin(), mappings_.end(), section_before);
  std::stable_sort(symbols_.begin(), symbols_.end(), section_before);
}

bool mapping_symbol_index::counts_as_mapping(int32_t n, const disassembler_context* context, int* kind) const {
  const kov_symbol* symbol = context->symbol_table[n];
  int symbol_kind;
  if (!in_section(symbol, context->section) || !classify_(symbol, &symbol_kind)) return false;
  *kind = symbol_kind;
  return true;
}

// The forward walk: from index `from` up while the symbols do not lie above the address, the last mapping symbol
// of the section.
int32_t mapping_symbol_index::scan_forward(int32_t from, uint64_t address, const disassembler_context* context,
                                           int* kind, bool* stale) const {
  int32_t size = context->symbol_table_size;
  kov_symbol* const* table = context->symbol_table;
  if (from < 0 || from >= size) return -1;
  if (sorted_) {
    int32_t to = first_above(from, address);
    int32_t n = last_mapping_in(from, to, context->section, kind);
    *stale = (to < size && mapping_symbol_address(table[to]) <= address) ||
             (to > from && mapping_symbol_address(table[to - 1]) > address) ||
             (n >= 0 && (mapping_symbol_address(table[n]) > address || !counts_as_mapping(n, context, kind)));
    return n;
  }
  int32_t found = -1;
  for (int32_t n = from; n < size && mapping_symbol_address(table[n]) <= address; ++n)
    if (counts_as_mapping(n, context, kind)) found = n;
  return found;
}

// The backward walk: from index `from` down to the first symbol below the bound, the first mapping symbol of the
// section.
int32_t mapping_symbol_index::scan_backward(int32_t from, uint64_t bound, const disassembler_context* context,
                                            int* kind, bool* stale) const {
  kov_symbol* const* table = context->symbol_table;
  if (from < 0) return -1;
  if (sorted_) {
    // The symbols below the bound are the ones before first_not_below; the walk stops at the last of them.
    int32_t stop = std::min(from + 1, first_not_below(bound));
    int32_t n = last_mapping_in(stop, from + 1, context->section, kind);
    *stale = (stop > 0 && stop <= from && mapping_symbol_address(table[stop - 1]) >= bound) ||
             (n >= 0 && (mapping_symbol_address(table[n]) < bound || !counts_as_mapping(n, context, kind)));
    return n;
  }
  for (int32_t n = from; n >= 0; --n) {
    if (mapping_symbol_address(table[n]) < bound) break;
    if (counts_as_mapping(n, context, kind)) return n;
  }
  return -1;
}

int32_t mapping_symbol_index::search(uint64_t address, const disassembler_context* context, int32_t remembered,
                                     bool remembered_usable, int* kind, bool* stale) const {
  *stale = false;
  int32_t position = context->symbol_table_position;
  int32_t from = position + 1;
  if (remembered_usable && remembered < from) from = remembered;
  int32_t found = scan_forward(from, address, context, kind, stale);
  if (found >= 0 || *stale) return found;
  from = position;
  if (remembered_usable && remembered <= position) from = remembered;
  uint64_t bound = context->section != nullptr ? context->section->vma : 0;
  return scan_backward(std::min(from, context->symbol_table_size - 1), bound, context, kind, stale);
}

int32_t mapping_symbol_index::scan_above(int32_t from, uint64_t address, const disassembler_context* context,
                                         const kov_section* section, bool* stale) const {
  kov_symbol* const* table = context->symbol_table;
  *stale = false;
  from = std::max(from, int32_t{0});
  if (sorted_) {
    // The symbols from first_above on are the ones above the address.
    int32_t above = first_above(from, address);
    int32_t n = first_symbol_from(above, section);
    *stale = (above > from && above <= size_ && mapping_symbol_address(table[above - 1]) > address) ||
             (n >= 0 && (mapping_symbol_address(table[n]) <= address || !in_section(table[n], section)));
    return n;
  }
  for (int32_t n = from; n < context->symbol_table_size; ++n)
    if (mapping_symbol_address(table[n]) > address && in_section(table[n], section)) return n;
  return -1;
}

// The first index at or after from whose symbol lies above the address.
int32_t mapping_symbol_index::first_above(int32_t from, uint64_t address) const {
  auto at = std::upper_bound(addresses_.begin(), addresses_.end(), address);
  return std::max(from, static_cast<int32_t>(at - addresses_.begin()));
}

// The first index whose symbol does not lie below the address.
int32_t mapping_symbol_index::first_not_below(uint64_t address) const {
  return static_cast<int32_t>(std::lower_bound(addresses_.begin(), addresses_.end(), address) - addresses_.begin());
}

// The last mapping symbol of the section (of any section when there is none) with an index in [from, to), or -1.
int32_t mapping_symbol_index::last_mapping_in(int32_t from, int32_t to, const kov_section* section, int* kind) const {
  auto [begin, end] =
      section == nullptr ? std::pair{all_mappings_.begin(), all_mappings_.end()} : of_section(mappings_, section);
  auto at = std::lower_bound(begin, end, to, [](const entry& e, int32_t i) { return e.index < i; });
  if (at == begin || (at - 1)->index < from) return -1;
  *kind = (at - 1)->kind;
  return (at - 1)->index;
}

// The first symbol of the section (of any section when there is none) with an index at or after from, or -1.
int32_t mapping_symbol_index::first_symbol_from(int32_t from, const kov_section* section) const {
  if (section == nullptr) return from < size_ ? from : -1;
  auto [begin, end] = of_section(symbols_, section);
  auto at = std::lower_bound(begin, end, from, [](const entry& e, int32_t i) { return e.index < i; });
  return at != end ? at->index : -1;
}

// The entries of one section, in index order.
std::pair<mapping_symbol_index::entries::const_iterator, mapping_symbol_index::entries::const_iterator>
mapping_symbol_index::of_section(const entries& by_section, const kov_section* section) {
  auto section_before = [](const entry& a, const entry& b) { return std::less<>()(a.section, b.section); };
  return std::equal_range(by_section.begin(), by_section.end(), entry{section, 0, 0}, section_before);
}
