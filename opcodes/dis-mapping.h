// Mapping symbols of a disassembler context's symbol table, indexed once: the search for the mapping symbol in force
// at an address, and for the next symbol above it, answered by bisection with the answers of a walk over the table.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kov/kov.h"
#include "opcodes/dis-asm.h"

// Whether the symbol is a mapping symbol of the target, whatever its section, and of which of the target's kinds.
// It must answer from the symbol alone, so that its answers can be kept.
using mapping_classifier = bool (*)(const kov_symbol* symbol, int* kind);

// A listing asks for the mapping symbol of every item, and a walk from the last mapping symbol up to the address
// (or from it to the next symbol, for a data item's size) makes a big section with many symbols take time that
// grows with the square of their number. The index keeps the table's addresses, the mapping symbols of each
// section and the symbols of each section in table order. The table is sorted by address, as the context
// requires; a table out of order is searched by the walks themselves.
//
// Each answer of the index names symbols of the live table, which are checked: an answer that no longer holds
// means that the caller changed the table in place since it was indexed, and the question is asked again of a
// fresh index. So an answer never rests on a symbol that has changed. A symbol elsewhere in the table that
// becomes a mapping symbol in place is seen once the table is indexed again: another array, size or end symbol,
// or a reset of the disassembler.
class mapping_symbol_index {
 public:
  explicit mapping_symbol_index(mapping_classifier classify) : classify_(classify) {}

  // The mapping symbol of the context's section (of any section when the context names none) in force at the
  // address, or -1; its kind goes to *kind, which is left alone when there is none. The forward walk runs from
  // the symbol after the caller's position (from the remembered index instead when `remembered_usable` and it is
  // smaller) up while the symbols do not lie above the address, the last mapping symbol deciding. Only when it
  // finds none, the backward walk runs from the caller's position (from the remembered index when usable and not
  // larger) down to the first symbol below the section's start, the first mapping symbol deciding. A caller's
  // position outside the table walks only what lies inside it.
  int32_t find(uint64_t address, const disassembler_context* context, int32_t remembered, bool remembered_usable,
               int* kind);

  // The first symbol of the section (of any section when null) with an index at or after `from` whose address
  // lies above the address, or -1.
  int32_t next_symbol_above(int32_t from, uint64_t address, const disassembler_context* context,
                            const kov_section* section);

  // A new context may bring a new symbol table in the array of the last one.
  void forget() { build(nullptr, 0); }

 private:
  struct entry {
    const kov_section* section;
    int32_t index;
    int kind;
  };
  using entries = std::vector<entry>;

  void use(const disassembler_context* context);
  void build(kov_symbol* const* table, int32_t size);

  bool counts_as_mapping(int32_t n, const disassembler_context* context, int* kind) const;
  int32_t scan_forward(int32_t from, uint64_t address, const disassembler_context* context, int* kind,
                       bool* stale) const;
  int32_t scan_backward(int32_t from, uint64_t bound, const disassembler_context* context, int* kind,
                        bool* stale) const;
  int32_t search(uint64_t address, const disassembler_context* context, int32_t remembered, bool remembered_usable,
                 int* kind, bool* stale) const;
  int32_t scan_above(int32_t from, uint64_t address, const disassembler_context* context, const kov_section* section,
                     bool* stale) const;

  int32_t first_above(int32_t from, uint64_t address) const;
  int32_t first_not_below(uint64_t address) const;
  int32_t last_mapping_in(int32_t from, int32_t to, const kov_section* section, int* kind) const;
  int32_t first_symbol_from(int32_t from, const kov_section* section) const;
  static std::pair<entries::const_iterator, entries::const_iterator> of_section(const entries& by_section,
                                                                               const kov_section* section);

  mapping_classifier classify_;
  kov_symbol* const* table_ = nullptr;
  int32_t size_ = 0;
  const kov_symbol* first_ = nullptr;
  const kov_symbol* last_ = nullptr;
  bool sorted_ = false;
  std::vector<uint64_t> addresses_;
  entries mappings_;      // by section, then index
  entries all_mappings_;  // by index
  entries symbols_;       // by section, then index
};

// A symbol's address: its value in its section at the section's VMA.
inline uint64_t mapping_symbol_address(const kov_symbol* symbol) {
  return symbol->value + (symbol->section != nullptr ? symbol->section->vma : 0);
}
