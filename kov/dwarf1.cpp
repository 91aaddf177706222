// DWARF 1 reader: entries of ".debug" read lazily unit by unit, with line tables from ".line".
#include "kov/dwarf1.h"

#include "kov/dwarf.h"
#include "kov/kov-target.h"

#include <cstdlib>
#include <cstring>

namespace {

// An address lookup here first searches the units already parsed, then advances a saved cursor
// through the entries of ".debug" until a unit covers the address. That unit's line rows and
// function list are built on first need and then searched. Everything hangs off one state object
// kept in the caller's slot, and its units, rows and section copies come from the file's pool.
// Entry names point straight into the section copy, so that copy has to live as long as the units
// do.
constexpr uint16_t TAG_COMPILE_UNIT = 0x0011;
constexpr uint16_t AT_SIBLING = 0x0012, AT_NAME = 0x0038, AT_STMT_LIST = 0x0106, AT_LOW_PC = 0x0111,
                   AT_HIGH_PC = 0x0121;

bool is_function_tag(uint16_t tag) { return tag == 0x0003 || tag == 0x0006 || tag == 0x0014 || tag == 0x001d; }

uint32_t load32(kov_file* file, const uint8_t* p) { return static_cast<uint32_t>(file->target->load_data_u32(p)); }
uint16_t load16(kov_file* file, const uint8_t* p) { return static_cast<uint16_t>(file->target->load_data_u16(p)); }

uint64_t readable_size(const kov_section* s) { return s->raw_size != 0 ? s->raw_size : s->size; }

// A section's contents in the file's pool, relocated for a relocatable object.
const uint8_t* load_section(kov_file* file, kov_section* s, kov_symbol** symbols, uint64_t* size) {
  uint64_t n = readable_size(s);
  uint8_t* contents = kov_relocate_section_standalone(file, s, nullptr, symbols);
  if (contents == nullptr) return nullptr;
  // The pool copy lets the heap buffer be freed here while names and cursors keep pointing into
  // the contents. The extra zero byte is not counted in the size handed back.
  auto* copy = static_cast<uint8_t*>(kov_pool_alloc(file, n + 1));
  if (copy != nullptr) {
    std::memcpy(copy, contents, n);
    copy[n] = 0;
  }
  std::free(contents);
  *size = n;
  return copy;
}

// The position of an entry's sibling; siblings are followed only forward so that a damaged chain always ends.
const uint8_t* sibling_of(const dwarf1_debug_state* st, const uint8_t* entry, const dwarf1_entry& e) {
  // A sibling is an offset from the start of the section, and 0 means none. An entry at offset
  // 0x40 whose sibling is 0x40 or 0x20 ends the chain, since following it could loop forever.
  if (e.sibling == 0) return nullptr;
  const uint8_t* s = st->debug_start + e.sibling;
  if (e.sibling >= static_cast<uint64_t>(st->debug_end - st->debug_start) || s <= entry) return nullptr;
  return s;
}

bool read_line_table(dwarf1_debug_state* st, dwarf1_unit* u) {
  if (!st->line_tried) {
    // Set before the search, so a missing or unreadable section is looked for only once per state.
    st->line_tried = true;
    kov_section* s = kov_find_section_by_name(st->file, ".line");
    if (s == nullptr) return false;
    uint64_t size = 0;
    st->line_start = load_section(st->file, s, st->symbols, &size);
    if (st->line_start == nullptr) return false;
    st->line_end = st->line_start + size;
  }
  if (st->line_start == nullptr) return false;
  // Marked before the checks below: a unit with a bad offset or an empty table counts as read with
  // no rows, and its functions can still be searched.
  u->lines_read = true;
  uint64_t size = static_cast<uint64_t>(st->line_end - st->line_start);
  if (u->line_offset > size || size - u->line_offset < 8) return true;
  const uint8_t* p = st->line_start + u->line_offset;
  uint32_t length = load32(st->file, p);
  uint32_t base = load32(st->file, p + 4);
  // The length includes the 8-byte header, and each row takes 10 bytes: length 48 gives (48 - 8) /
  // 10 = 4 rows.
  uint64_t count = length >= 8 ? (length - 8) / 10 : 0;
  // The count is clamped to the entries the section holds.
  uint64_t room = (static_cast<uint64_t>(st->line_end - p) - 8) / 10;
  if (count > room) count = room;
  if (count == 0) return true;
  auto* lines = static_cast<dwarf1_line*>(kov_pool_alloc(st->file, count * sizeof(dwarf1_line)));
  if (lines == nullptr) return false;
  p += 8;
  for (uint64_t i = 0; i < count; ++i, p += 10) {
    lines[i].line = load32(st->file, p);
    // A row holds a 4-byte line, 2 bytes that are skipped, and a 4-byte address offset from the
    // table's base.
    lines[i].address = base + load32(st->file, p + 6);
  }
  u->lines = lines;
  u->line_count = static_cast<uint32_t>(count);
  return true;
}

// Walks the unit's children along the sibling chain without descending into them, and stops at the
// first entry with no usable sibling. Each function is pushed at the head, so the list runs newest
// first.
bool read_functions(dwarf1_debug_state* st, dwarf1_unit* u) {
  for (const uint8_t* p = u->first_child; p != nullptr && p < st->debug_end;) {
    dwarf1_entry e;
    if (!dwarf1_read_entry(st->file, &e, p, st->debug_end)) return false;
    if (is_function_tag(e.tag)) {
      auto* f = static_cast<dwarf1_function*>(kov_pool_zalloc(st->file, sizeof(dwarf1_function)));
      if (f == nullptr) return false;
      *f = dwarf1_function{u->functions, e.name, e.low, e.high};
      u->functions = f;
    }
    p = sibling_of(st, p, e);
  }
  return true;
}

// Succeeds when either a line or a function is found, so a caller may get one without the other. A
// unit without a line table offset yields neither.
bool unit_find_nearest_line(dwarf1_debug_state* st, dwarf1_unit* u, uint32_t address, const char** file_name,
                            const char** function_name, unsigned* line) {
  if (!(u->low <= address && address < u->high) || u->has_line_table == 0) return false;
  if (!u->lines_read && !read_line_table(st, u)) return false;
  if (u->functions == nullptr && !read_functions(st, u)) return false;
  bool found_line = false, found_function = false;
  // Each row covers addresses up to the next row's, so the last row only closes the range before
  // it. With rows at 0x100, 0x108 and 0x110, address 0x10c takes the second row's line.
  for (uint32_t i = 0; i + 1 < u->line_count; ++i) {
    if (u->lines[i].address <= address && address < u->lines[i + 1].address) {
      *file_name = u->name;
      *line = u->lines[i].line;
      found_line = true;
      break;
    }
  }
  for (dwarf1_function* f = u->functions; f != nullptr; f = f->prev) {
    if (f->low <= address && address < f->high) {
      *function_name = f->name;
      found_function = true;
      break;
    }
  }
  return found_line || found_function;
}

}  // namespace

// Fails on a zero length or one running past the end, so callers that step by the length always
// move forward. Lengths 1 to 5 succeed with tag 0 and no attributes.
bool dwarf1_read_entry(kov_file* file, dwarf1_entry* e, const uint8_t* position, const uint8_t* end) {
  *e = dwarf1_entry{};
  if (position >= end || end - position < 4) return false;
  uint32_t length = load32(file, position);
  if (length == 0 || length > static_cast<uint64_t>(end - position)) return false;
  e->length = length;
  if (length < 6) return true;
  e->tag = load16(file, position + 4);
  const uint8_t* p = position + 6;
  const uint8_t* entry_end = position + length;
  while (entry_end - p >= 2) {
    uint16_t code = load16(file, p);
    p += 2;
    uint64_t left = static_cast<uint64_t>(entry_end - p);
    // The low four bits of an attribute code give the form of its value, which is enough to step
    // over unneeded attributes: 0x0111 has form 1, an address, and 0x0038 has form 8, a string.
    switch (code & 0xf) {
      case 1:  // address
        if (left >= 4) {
          uint32_t v = load32(file, p);
          if (code == AT_LOW_PC) e->low = v;
          if (code == AT_HIGH_PC) e->high = v;
        }
        // A value cut short uses up the remaining bytes, which ends the loop.
        p += left >= 4 ? 4 : left;
        break;
      case 2: case 6:  // reference, 4-byte data
        if (left >= 4) {
          uint32_t v = load32(file, p);
          if (code == AT_SIBLING) e->sibling = v;
          if (code == AT_STMT_LIST) {
            e->line_offset = v;
            e->has_line_offset = true;
          }
        }
        p += left >= 4 ? 4 : left;
        break;
      case 3: case 4: {  // blocks with a 2- or 4-byte length
        unsigned n = (code & 0xf) == 3 ? 2 : 4;
        if (left < n) return false;
        uint64_t block = n == 2 ? load16(file, p) : load32(file, p);
        if (block > left - n) return false;
        p += n + block;
        break;
      }
      case 5: p += left >= 2 ? 2 : left; break;
      case 7: p += left >= 8 ? 8 : left; break;
      case 8: {
        // The search stays inside the entry; an unterminated string gives no name and ends the
        // entry.
        const void* zero = std::memchr(p, 0, left);
        if (code == AT_NAME && zero != nullptr) e->name = reinterpret_cast<const char*>(p);
        p = zero != nullptr ? static_cast<const uint8_t*>(zero) + 1 : entry_end;
        break;
      }
      default: break;
    }
  }
  return true;
}

bool kov_dwarf1_lookup_source_position(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                                       const char** file_name, const char** function_name, unsigned* line,
                                       dwarf1_debug_state** slot) {
  *file_name = nullptr;
  *function_name = nullptr;
  *line = 0;
  auto address = static_cast<uint32_t>(section->vma + offset);
  dwarf1_debug_state* st = *slot;
  if (st == nullptr) {
    st = static_cast<dwarf1_debug_state*>(kov_pool_zalloc(file, sizeof(dwarf1_debug_state)));
    if (st == nullptr) return false;
    *slot = st;
    kov_section* debug = kov_find_section_by_name(file, ".debug");
    if (debug == nullptr) return false;
    uint64_t size = 0;
    st->debug_start = load_section(file, debug, symbols, &size);
    if (st->debug_start == nullptr) return false;
    st->debug_end = st->debug_start + size;
    st->cursor = st->debug_start;
    st->file = file;
    // Kept for relocating ".line" later, so the array must stay valid until that section has been
    // loaded.
    st->symbols = symbols;
  }
  // The slot is filled before ".debug" is loaded, so after a failed load later calls stop here
  // instead of trying again.
  if (st->debug_start == nullptr) return false;
  for (dwarf1_unit* u = st->units; u != nullptr; u = u->prev)
    if (u->low <= address && address < u->high)
      return unit_find_nearest_line(st, u, address, file_name, function_name, line);
  while (st->cursor < st->debug_end) {
    const uint8_t* at = st->cursor;
    dwarf1_entry e;
    if (!dwarf1_read_entry(file, &e, at, st->debug_end)) return false;
    const uint8_t* sibling = sibling_of(st, at, e);
    dwarf1_unit* unit = nullptr;
    if (e.tag == TAG_COMPILE_UNIT) {
      unit = static_cast<dwarf1_unit*>(kov_pool_zalloc(file, sizeof(dwarf1_unit)));
      if (unit == nullptr) return false;
      unit->name = e.name;
      unit->low = e.low;
      unit->high = e.high;
      unit->has_line_table = e.has_line_offset ? 1 : 0;
      unit->line_offset = e.line_offset;
      const uint8_t* child = at + e.length;
      // Children start right after the unit's entry; when the sibling starts there too, the unit
      // has none.
      if (sibling != nullptr && child < st->debug_end && child != sibling) unit->first_child = child;
      unit->prev = st->units;
      st->units = unit;
    }
    // Moved before the unit is searched, so the next call resumes after it. A sibling skips the
    // children; without one the walk goes on to the very next entry.
    st->cursor = sibling != nullptr ? sibling : at + e.length;
    if (unit != nullptr && unit->low <= address && address < unit->high)
      return unit_find_nearest_line(st, unit, address, file_name, function_name, line);
  }
  return false;
}
