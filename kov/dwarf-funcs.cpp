// DWARF function and variable records of a unit: names through abstract origins and specifications, ranges, call sites.
#include "kov/dwarf.h"

#include "kov/kov-target.h"

#include <cstdlib>
#include <cstring>

namespace {

// References can form a cycle in a damaged file, so find_abstract_instance counts its depth and
// reports an error at this limit instead of recursing without end.
constexpr int ABSTRACT_DEPTH_LIMIT = 100;

// In these languages the plain name already serves as the linkage name, so readers of AT_name set
// the linkage flag without waiting for a separate linkage-name attribute.
bool language_does_not_mangle(int32_t language) {
  switch (language) {
    case 0x1: case 0x2: case 0x3: case 0x5: case 0x6: case 0x7: case 0x9: case 0xc: case 0xd: case 0xf: case 0x12:
    case 0x1d: return true;
    default: return false;
  }
}

bool is_function_tag(uint32_t tag) {
  return tag == dwarf::TAG_subprogram || tag == dwarf::TAG_entry_point || tag == dwarf::TAG_inlined_subroutine;
}

bool is_variable_tag(uint32_t tag) { return tag == dwarf::TAG_variable || tag == dwarf::TAG_member; }

bool is_block_form(uint32_t form) {
  return form == dwarf::FORM_block1 || form == dwarf::FORM_block2 || form == dwarf::FORM_block4 ||
         form == dwarf::FORM_block || form == dwarf::FORM_exprloc;
}

// AT_high_pc needs this distinction: in an address form it is the end address, and in another form
// it is a length counted from AT_low_pc.
bool is_address_form(uint32_t form) {
  return form == dwarf::FORM_addr || form == dwarf::FORM_addrx ||
         (form >= dwarf::FORM_addrx1 && form <= dwarf::FORM_addrx4);
}

// This is shared by all units. It lets the scan report a missing number once when the same number
// keeps failing in a row, though the error code is still set each time.
uint32_t last_missing_abbrev = 0xffffffffu;

void report_missing_abbrev(uint64_t number, bool always) {
  if (always || number != last_missing_abbrev)
    kov_report_error("DWARF error: could not find abbrev number %u", static_cast<unsigned>(number));
  last_missing_abbrev = static_cast<uint32_t>(number);
  kov_set_error(KOV_ERR_BAD_VALUE);
}

bool invalid_ref() {
  kov_report_error("DWARF error: invalid abstract instance DIE ref");
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

bool unit_contains(const dwarf_comp_unit* u, const uint8_t* p) { return u->unit_start <= p && p < u->unit_end; }

// The unit of a debug file whose bytes hold a position: the starting unit and its neighbours first (references
// mostly stay close), then units read further from that debug file.
dwarf_comp_unit* unit_holding(dwarf_debug_state* state, dwarf_debug_file* d, dwarf_comp_unit* start,
                              const uint8_t* p) {
  // The start can be null when no unit of the alternate file has been read yet; the search then
  // goes straight to reading units.
  if (start != nullptr) {
    if (unit_contains(start, p)) return start;
    for (dwarf_comp_unit* u = start->newer; u != nullptr; u = u->newer)
      if (unit_contains(u, p)) return u;
    for (dwarf_comp_unit* u = start->older; u != nullptr; u = u->older)
      if (unit_contains(u, p)) return u;
  }
  while (dwarf_comp_unit* u = dwarf_read_next_unit(state, d))
    if (unit_contains(u, p)) return u;
  return nullptr;
}

// The alternate file's info section, loaded on the first reference into it; the offset must lie inside.
bool load_alternate_info(dwarf_comp_unit* unit, uint64_t offset) {
  dwarf_debug_state* state = unit->state;
  if (!dwarf_open_alternate_file(unit)) return false;
  dwarf_debug_file* alt = &state->alt;
  // This is noted before the buffer pointer is overwritten. The cursor is set only on the first
  // load, so a later reference does not move it back to the start of the section.
  bool first = alt->info_buffer == nullptr;
  dwarf_buffer info{alt->info_buffer, alt->info_size};
  if (!dwarf_read_section(alt->file, state->section_names[DWARF_ROW_ALT_INFO], alt->symbols, offset, &info))
    return false;
  alt->info_buffer = info.data;
  alt->info_size = info.size;
  if (first) alt->info_cursor = alt->info_buffer;
  return offset < alt->info_size;
}

// Follows a reference to another entry and collects its name, file and line, going on through
// AT_specification. On success *name is normally replaced, by null if the entry has none, while
// the linkage flag, file and line change only where an attribute supplies them. The caller's
// values therefore serve as defaults.
bool find_abstract_instance(dwarf_comp_unit* unit, const dwarf_attribute& ref, int depth, const char** name,
                            bool* is_linkage, const char** file, int32_t* line) {
  if (depth >= ABSTRACT_DEPTH_LIMIT) {
    kov_report_error("DWARF error: abstract instance recursion detected");
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  dwarf_debug_file* d = unit->debug_file;
  const uint8_t* entry;
  dwarf_comp_unit* target = unit;
  if (ref.form == dwarf::FORM_ref_addr) {
    // A zero offset counts as no reference: the call succeeds and leaves the caller's values as
    // they were.
    if (ref.val.u == 0) return true;
    if (ref.val.u >= d->info_size) return invalid_ref();
    entry = d->info_buffer + ref.val.u;
    target = unit_holding(unit->state, d, unit, entry);
  } else if (ref.form == dwarf::FORM_ZUL_ref_alt) {
    if (!load_alternate_info(unit, ref.val.u)) {
      kov_report_error("DWARF error: unable to read alt ref %llu", static_cast<unsigned long long>(ref.val.u));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    dwarf_debug_file* alt = &unit->state->alt;
    entry = alt->info_buffer + ref.val.u;
    target = unit_holding(unit->state, alt, alt->units, entry);
  } else {
    uint64_t size = static_cast<uint64_t>(unit->unit_end - unit->unit_start);
    // Other forms are offsets from the start of the current unit, so 0x2a means unit_start + 0x2a.
    // Zero would point at the unit's own header and is refused.
    if (ref.val.u == 0 || ref.val.u >= size) return invalid_ref();
    entry = unit->unit_start + ref.val.u;
  }
  if (target == nullptr) {
    kov_report_error("DWARF error: unable to locate abstract instance DIE ref %llu",
                     static_cast<unsigned long long>(ref.val.u));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  const uint8_t* cursor = entry;
  const uint8_t* end = target->unit_end;
  uint64_t number = kov_read_leb128_bounded(&cursor, false, end);
  if (number == 0) {
    *name = nullptr;
    return true;
  }
  // The range test comes before the cast, because a number such as 0x100000001 would otherwise
  // shrink to 1 and find an unrelated abbreviation.
  const dwarf_abbrev* abbrev =
      number <= UINT32_MAX ? dwarf_lookup_abbrev(target->abbrevs, static_cast<uint32_t>(number)) : nullptr;
  if (abbrev == nullptr) {
    report_missing_abbrev(number, true);
    return false;
  }
  const char* found = nullptr;
  bool own_linkage_name = false;
  for (uint32_t i = 0; i < abbrev->attr_count && cursor != nullptr; ++i) {
    dwarf_attribute a{};
    a.name = abbrev->attrs[i].name;
    // The attribute is decoded with the target's unit, not the referring one. Even an attribute
    // that is not used must be read, since that is how the cursor reaches the next one.
    cursor = dwarf_read_attribute(&a, abbrev->attrs[i].form, abbrev->attrs[i].implicit_const, target, cursor, end);
    if (cursor == nullptr) break;
    switch (a.name) {
      case dwarf::AT_name:
        // A plain name is taken only if nothing was found before, so it cannot replace a linkage
        // name that came earlier. The linkage cases below do replace a plain name.
        if (found == nullptr && dwarf_is_string_form(a.form)) {
          found = a.val.str;
          if (language_does_not_mangle(target->language)) *is_linkage = true;
        }
        break;
      case dwarf::AT_linkage_name:
      case dwarf::AT_MIPS_linkage_name:
        if (dwarf_is_string_form(a.form)) {
          found = a.val.str;
          *is_linkage = true;
          own_linkage_name = true;
        }
        break;
      case dwarf::AT_specification: {
        // The declaration gives a name only where this entry has no linkage name of its own, before or after.
        const char* inner = found;
        if (!find_abstract_instance(target, a, depth + 1, &inner, is_linkage, file, line)) return false;
        if (!own_linkage_name) found = inner;
        break;
      }
      case dwarf::AT_decl_file:
        // File numbers refer to the line table of the unit that holds the entry. A unit other than
        // the referring one may not have its table yet, so it is decoded first.
        if (target == unit || dwarf_unit_decode(target)) {
          if (target->line_table != nullptr) {
            *file = dwarf_line_file_name(target->line_table, a.val.u);
          }
        } else {
          return false;
        }
        break;
      case dwarf::AT_decl_line: *line = static_cast<int32_t>(a.val.u); break;
      default: break;
    }
  }
  *name = found;
  return true;
}

// The nesting stack: the function record of every open level (null where a level holds none).
struct nesting_stack {
  // The destructor frees this array, which is why copying is disabled: two copies would free the
  // same memory.
  dwarf_function_record** slots = nullptr;
  uint64_t size = 0;
  ~nesting_stack() { std::free(slots); }
  nesting_stack() = default;
  nesting_stack(const nesting_stack&) = delete;
  nesting_stack& operator=(const nesting_stack&) = delete;
  // Makes slots[level] usable, growing by doubling from 32, so level 32 leads to 64 slots. New
  // slots are not cleared, and the scan must set each before reading it. On failure the old array
  // stays valid and owned.
  bool reserve(uint64_t level) {
    if (level < size) return true;
    uint64_t grown = size == 0 ? 32 : size * 2;
    while (grown <= level) grown *= 2;
    auto* s = static_cast<dwarf_function_record**>(kov_heap_realloc(slots, grown * sizeof(*slots)));
    if (s == nullptr) return false;
    slots = s;
    size = grown;
    return true;
  }
};

bool read_function_attributes(dwarf_comp_unit* unit, dwarf_function_record* f, const dwarf_abbrev* abbrev,
                              const uint8_t** cursor, const uint8_t* end) {
  // The two bounds are gathered here and combined after the loop, because the attributes may come
  // in either order.
  uint64_t low = 0, high = 0;
  bool high_relative = false;
  bool own_linkage_name = false;
  for (uint32_t i = 0; i < abbrev->attr_count; ++i) {
    dwarf_attribute a{};
    a.name = abbrev->attrs[i].name;
    *cursor = dwarf_read_attribute(&a, abbrev->attrs[i].form, abbrev->attrs[i].implicit_const, unit, *cursor, end);
    if (*cursor == nullptr) return false;
    switch (a.name) {
      case dwarf::AT_name:
        if (f->name == nullptr && dwarf_is_string_form(a.form)) {
          f->name = a.val.str;
          if (language_does_not_mangle(unit->language)) f->is_linkage = true;
        }
        break;
      case dwarf::AT_linkage_name:
      case dwarf::AT_MIPS_linkage_name:
        if (dwarf_is_string_form(a.form)) {
          f->name = a.val.str;
          f->is_linkage = true;
          own_linkage_name = true;
        }
        break;
      case dwarf::AT_abstract_origin:
      case dwarf::AT_specification: {
        // The record's own linkage name wins over the declaration's name, whichever comes first (clang writes
        // constructors, destructors and lambdas with the linkage name ahead of the reference to their declaration).
        const char* origin_name = f->name;
        // The lookup works on copies of the name and flag, so its result can be dropped when the
        // record has its own linkage name. File and line are passed directly and may be
        // overwritten by the origin's values.
        bool origin_linkage = f->is_linkage;
        if (!find_abstract_instance(unit, a, 0, &origin_name, &origin_linkage, &f->file, &f->line)) return false;
        if (!own_linkage_name) {
          f->name = origin_name;
          f->is_linkage = origin_linkage;
        }
        break;
      }
      case dwarf::AT_low_pc: low = a.val.u; break;
      case dwarf::AT_high_pc:
        high = a.val.u;
        high_relative = !is_address_form(a.form);
        break;
      case dwarf::AT_ranges:
        if (!dwarf_read_ranges_attribute(unit, a, &f->ranges)) return false;
        break;
      case dwarf::AT_decl_file:
        f->file = dwarf_line_file_name(unit->line_table, a.val.u);
        break;
      case dwarf::AT_decl_line: f->line = static_cast<int32_t>(a.val.u); break;
      case dwarf::AT_call_file:
        f->call_file = dwarf_line_file_name(unit->line_table, a.val.u);
        break;
      case dwarf::AT_call_line: f->call_line = static_cast<int32_t>(a.val.u); break;
      default: break;
    }
  }
  // With a low address of 0x1000 and a length of 0x40, the end becomes 0x1040.
  if (high_relative) high += low;
  // An entry without a high address, such as a mere declaration, is still a success and simply
  // adds no range.
  return high == 0 || dwarf_add_range(unit, &f->ranges, low, high);
}

bool read_variable_attributes(dwarf_comp_unit* unit, dwarf_variable_record* v, const dwarf_abbrev* abbrev,
                              const uint8_t** cursor, const uint8_t* end) {
  for (uint32_t i = 0; i < abbrev->attr_count; ++i) {
    dwarf_attribute a{};
    a.name = abbrev->attrs[i].name;
    *cursor = dwarf_read_attribute(&a, abbrev->attrs[i].form, abbrev->attrs[i].implicit_const, unit, *cursor, end);
    if (*cursor == nullptr) return false;
    switch (a.name) {
      case dwarf::AT_name:
        if (dwarf_is_string_form(a.form)) v->name = a.val.str;
        break;
      case dwarf::AT_decl_file:
        v->file = dwarf_line_file_name(unit->line_table, a.val.u);
        break;
      case dwarf::AT_decl_line: v->line = static_cast<int32_t>(a.val.u); break;
      case dwarf::AT_external:
        if (a.val.u != 0) v->on_stack = false;
        break;
      case dwarf::AT_location:
        // The form is tested before the block pointer is used, because a location can also be
        // given in a form that is not a block. The leading byte marks an expression that starts
        // with a fixed address.
        if (is_block_form(a.form) && a.val.block != nullptr && a.val.block->size != 0 &&
            a.val.block->data != nullptr && a.val.block->data[0] == 0x03) {
          v->on_stack = false;
          // The address is read only when it fills the rest of the block, for example 9 bytes with
          // 8-byte addresses. A longer expression still marks the variable as not on the stack but
          // sets no address.
          if (a.val.block->size == uint64_t{unit->address_size} + 1) {
            const uint8_t* p = a.val.block->data + 1;
            v->address = dwarf_read_fixed(unit->file, unit->address_size, &p, a.val.block->data + a.val.block->size);
          }
        } else if (is_block_form(a.form) && a.val.block != nullptr && a.val.block->size >= 2 &&
                   a.val.block->data != nullptr && a.val.block->data[0] == 0xa1) {
          // DWARF 5 static location: DW_OP_addrx with an index into the unit's address table.
          const uint8_t* p = a.val.block->data + 1;
          const uint8_t* block_end = a.val.block->data + a.val.block->size;
          uint64_t index = kov_read_leb128_bounded(&p, false, block_end);
          v->on_stack = false;
          if (p == block_end) v->address = dwarf_indexed_address(unit, index);
        }
        break;
      case dwarf::AT_specification:
        // The search covers records already linked into this unit, so the declaration must come
        // before the entry that refers to it. If it is not found, the error is reported and the
        // variable is kept. Otherwise only fields that are still empty are filled.
        if (a.val.u != 0) {
          dwarf_variable_record* other = unit->variables;
          while (other != nullptr && other->entry_offset != a.val.u) other = other->prev;
          if (other == nullptr) {
            kov_report_error("DWARF error: could not find variable specification at offset 0x%lx",
                             static_cast<unsigned long>(a.val.u));
            break;
          }
          if (v->name == nullptr) v->name = other->name;
          if (v->file == nullptr) v->file = other->file;
          if (v->line == 0) v->line = other->line;
          if (v->section == nullptr) v->section = other->section;
        }
        break;
      default: break;
    }
  }
  return true;
}

}  // namespace

namespace {

// Attribute forms of no bytes let a small hostile unit ask for endless work; the scan gets a budget of attribute
// reads far above what real producers need for a unit of its size.
struct scan_budget {
  uint64_t left;
  // The comparison comes before the subtraction, so the unsigned remainder cannot wrap around.
  bool spend(uint64_t n) {
    if (n > left) return false;
    left -= n;
    return true;
  }
};

}  // namespace

// Walks the unit's entries in file order and puts each new record at the head of unit->functions
// or unit->variables, so those lists run from newest to oldest. Records linked before a failure
// stay on the lists when false is returned.
bool scan_unit_for_symbols(dwarf_comp_unit* unit) {
  // A unit of 1000 bytes gets 16000 + 1048576 = 1064576 reads.
  scan_budget budget{16 * static_cast<uint64_t>(unit->unit_end - unit->unit_start) + (uint64_t{1} << 20)};
  nesting_stack stack;
  if (!stack.reserve(0)) return false;
  uint64_t level = 0;
  stack.slots[0] = nullptr;
  const uint8_t* cursor = unit->first_child;
  const uint8_t* end = unit->unit_end;
  // One pass: the records of a level are known before the entries nested in it.
  for (;;) {
    // Running out of bytes is accepted only at the exact end with every level closed; an open
    // level means the unit was cut short.
    if (cursor >= end) return level == 0 && cursor == end ? true : false;
    // Taken before the number is read, so it marks the start of the entry, counted from unit_start
    // like the offsets that AT_specification is matched against.
    uint64_t offset = static_cast<uint64_t>(cursor - unit->unit_start);
    uint64_t number = kov_read_leb128_bounded(&cursor, false, end);
    if (number == 0) {
      if (level == 0) return true;
      --level;
      continue;
    }
    const dwarf_abbrev* abbrev =
        number <= UINT32_MAX ? dwarf_lookup_abbrev(unit->abbrevs, static_cast<uint32_t>(number)) : nullptr;
    if (abbrev == nullptr) {
      report_missing_abbrev(number, false);
      return false;
    }
    // The extra 1 makes an entry without attributes cost something too.
    if (!budget.spend(uint64_t{abbrev->attr_count} + 1)) return false;
    if (is_function_tag(abbrev->tag)) {
      auto* f = static_cast<dwarf_function_record*>(kov_pool_zalloc(unit->file, sizeof(dwarf_function_record)));
      if (f == nullptr) return false;
      f->tag = static_cast<int32_t>(abbrev->tag);
      f->entry_offset = offset;
      if (abbrev->tag == dwarf::TAG_inlined_subroutine) {
        // The nearest enclosing function is the caller. At level 2 the loop looks at slots[1] and
        // then slots[0], passing over null levels such as plain blocks; at level 0 it does not
        // run.
        for (uint64_t l = level; l-- > 0;) {
          if (stack.slots[l] != nullptr) {
            f->caller = stack.slots[l];
            break;
          }
        }
      }
      f->prev = unit->functions;
      unit->functions = f;
      ++unit->function_count;
      stack.slots[level] = f;
      if (!read_function_attributes(unit, f, abbrev, &cursor, end)) return false;
    } else if (is_variable_tag(abbrev->tag)) {
      auto* v = static_cast<dwarf_variable_record*>(kov_pool_zalloc(unit->file, sizeof(dwarf_variable_record)));
      if (v == nullptr) return false;
      v->tag = static_cast<int32_t>(abbrev->tag);
      v->entry_offset = offset;
      v->on_stack = true;
      v->prev = unit->variables;
      unit->variables = v;
      // A slot describes the latest entry at its level. Without this reset, entries nested here
      // would take an earlier sibling function as their caller.
      stack.slots[level] = nullptr;
      if (!read_variable_attributes(unit, v, abbrev, &cursor, end)) return false;
    } else {
      stack.slots[level] = nullptr;
      // These attributes are read only to move the cursor to the next entry.
      for (uint32_t i = 0; i < abbrev->attr_count; ++i) {
        dwarf_attribute a{};
        a.name = abbrev->attrs[i].name;
        cursor = dwarf_read_attribute(&a, abbrev->attrs[i].form, abbrev->attrs[i].implicit_const, unit, cursor, end);
        if (cursor == nullptr) return false;
      }
    }
    if (abbrev->has_children) {
      ++level;
      if (!stack.reserve(level)) return false;
      // The slot may still hold a function from an earlier subtree at this depth, so it is cleared
      // before the first child is read.
      stack.slots[level] = nullptr;
    }
  }
}
