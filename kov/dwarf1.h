// DWARF 1 reader: compilation units, functions and line tables of ".debug" and ".line" for the nearest-line lookup.
#pragma once

#include "kov/kov.h"

#include <cstdint>

struct dwarf1_line {
  uint32_t address;
  uint32_t line;
};

struct dwarf1_function {
  dwarf1_function* prev;
  const char* name;
  uint32_t low;
  uint32_t high;
};

// Both lists run backwards: units chain through their own `prev`, and `functions` heads a second
// chain linked by dwarf1_function's `prev`.
struct dwarf1_unit {
  dwarf1_unit* prev;
  const char* name;
  uint32_t low;
  uint32_t high;
  // A separate flag, since an offset of 0 can be a real position and cannot double as "no table".
  int32_t has_line_table;
  uint32_t line_offset;
  const uint8_t* first_child;
  uint32_t line_count;
  dwarf1_line* lines;
  dwarf1_function* functions;
  bool lines_read;
};

struct dwarf1_debug_state {
  kov_file* file;
  kov_symbol** symbols;
  dwarf1_unit* units;
  const uint8_t* debug_start;
  const uint8_t* debug_end;
  const uint8_t* line_start;
  const uint8_t* line_end;
  const uint8_t* cursor;
  bool line_tried;
};

struct dwarf1_entry {
  uint32_t length;
  uint32_t sibling;
  uint32_t low;
  uint32_t high;
  uint32_t line_offset;
  const char* name;
  // Tells an entry that gave a line offset of 0 from one that gave none.
  bool has_line_offset;
  uint16_t tag;
};

// `slot` points to the caller's state pointer, so the state can be kept from one lookup to the
// next.
bool kov_dwarf1_lookup_source_position(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                                       const char** file_name, const char** function_name, unsigned* line,
                                       dwarf1_debug_state** slot);
bool dwarf1_read_entry(kov_file* file, dwarf1_entry* entry, const uint8_t* position, const uint8_t* end);
