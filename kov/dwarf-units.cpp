// DWARF units: unit headers, abbreviation tables, attribute values of every form, DWARF 5 index tables, range lists.
#include "kov/dwarf.h"

#include "kov/debug-link.h"

#include "kov/kov-target.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* INDEXED_STRING_TEXT = "<indexed strings not yet supported>";

bool fits(const uint8_t* cursor, const uint8_t* end, uint64_t count) {
  return cursor <= end && static_cast<uint64_t>(end - cursor) >= count;
}

uint64_t read_uleb(const uint8_t** cursor, const uint8_t* end) { return kov_read_leb128_bounded(cursor, false, end); }

int64_t read_sleb(const uint8_t** cursor, const uint8_t* end) {
  return static_cast<int64_t>(kov_read_leb128_bounded(cursor, true, end));
}

uint8_t read_u8(const uint8_t** cursor, const uint8_t* end) {
  if (!fits(*cursor, end, 1)) {
    *cursor = end;
    return 0;
  }
  return *(*cursor)++;
}

// Loads 1 to 8 bytes of a section buffer in the file's byte order, or 0 when they lie outside it.
uint64_t load_at(kov_file* file, const dwarf_buffer& b, uint64_t offset, unsigned size) {
  if (b.data == nullptr || offset > b.size || b.size - offset < size) return 0;
  const uint8_t* p = b.data + offset;
  return dwarf_read_fixed(file, size, &p, b.data + b.size);
}

// A string of a string section at an offset, or null when the offset lies outside or the text is empty.
const char* string_at(const dwarf_buffer& b, uint64_t offset) {
  if (b.data == nullptr || offset >= b.size) return nullptr;
  const char* text = reinterpret_cast<const char*>(b.data + offset);
  return *text != 0 ? text : nullptr;  // the extra zero byte behind the buffer ends every text
}

bool load_string_section(dwarf_comp_unit* unit, unsigned row, dwarf_buffer* b) {
  dwarf_debug_file* d = unit->debug_file;
  return dwarf_read_section(d->file, unit->state->section_names[row], d->symbols, 0, b);
}

bool load_index_section(dwarf_comp_unit* unit, unsigned role, dwarf_buffer* b) {
  dwarf_debug_file* d = unit->debug_file;
  return dwarf_read_section(d->file, dwarf_index_section_names[role], d->symbols, 0, b);
}

// DWARF 5 strings by index: .debug_str_offsets holds the .debug_str offset of each string from the unit's base.
const char* indexed_string(dwarf_comp_unit* unit, uint64_t index) {
  if (!unit->bases_known) return INDEXED_STRING_TEXT;
  dwarf_debug_file* d = unit->debug_file;
  if (d->str_offsets.data == nullptr && !load_index_section(unit, DWARF_INDEX_STR_OFFSETS, &d->str_offsets))
    return nullptr;
  if (index > (UINT64_MAX - unit->str_offsets_base) / unit->offset_size) return nullptr;
  uint64_t at = unit->str_offsets_base + index * unit->offset_size;
  if (at > d->str_offsets.size || d->str_offsets.size - at < unit->offset_size) return nullptr;
  uint64_t offset = load_at(d->file, d->str_offsets, at, unit->offset_size);
  if (d->str.data == nullptr && !load_string_section(unit, DWARF_ROW_STR, &d->str)) return nullptr;
  return string_at(d->str, offset);
}

}  // namespace

// DWARF 5 addresses by index into .debug_addr from the unit's base; 0 when the entry does not exist.
uint64_t dwarf_indexed_address(dwarf_comp_unit* unit, uint64_t index) {
  if (!unit->bases_known) return index;
  dwarf_debug_file* d = unit->debug_file;
  if (d->addr.data == nullptr && !load_index_section(unit, DWARF_INDEX_ADDR, &d->addr)) return 0;
  if (index > (UINT64_MAX - unit->addr_base) / unit->address_size) return 0;
  uint64_t at = unit->addr_base + index * unit->address_size;
  if (at > d->addr.size || d->addr.size - at < unit->address_size) return 0;
  const uint8_t* p = d->addr.data + at;
  return dwarf_read_address(d->file, unit->address_size, &p, d->addr.data + d->addr.size);
}

namespace {

uint64_t indexed_address(dwarf_comp_unit* unit, uint64_t index) { return dwarf_indexed_address(unit, index); }

// A DWARF 5 range list by index: the offset table at the unit's base gives offsets relative to that base.
bool indexed_range_list_offset(dwarf_comp_unit* unit, uint64_t index, uint64_t* offset) {
  dwarf_debug_file* d = unit->debug_file;
  if (d->rnglists.data == nullptr &&
      !dwarf_read_section(d->file, unit->state->section_names[DWARF_ROW_RNGLISTS], d->symbols, 0, &d->rnglists))
    return false;
  uint64_t base = unit->bases_known && unit->rnglists_base != 0 ? unit->rnglists_base
                                                                 : (unit->offset_size == 8 ? 20 : 12);
  if (index > (UINT64_MAX - base) / unit->offset_size) return false;
  uint64_t at = base + index * unit->offset_size;
  if (at > d->rnglists.size || d->rnglists.size - at < unit->offset_size) return false;
  uint64_t relative = load_at(d->file, d->rnglists, at, unit->offset_size);
  if (relative > UINT64_MAX - base) return false;
  *offset = base + relative;
  return true;
}

const uint8_t* read_block(dwarf_attribute* a, dwarf_comp_unit* unit, const uint8_t* cursor, const uint8_t* end,
                          unsigned length_size) {
  auto* block = static_cast<dwarf_block*>(kov_pool_zalloc(unit->file, sizeof(dwarf_block)));
  a->val.block = block;
  if (block == nullptr) return nullptr;
  if (length_size != 0 && !fits(cursor, end, length_size)) {
    block->data = end;
    return end;
  }
  uint64_t length = length_size == 0 ? read_uleb(&cursor, end) : dwarf_read_fixed(unit->file, length_size, &cursor, end);
  if (!fits(cursor, end, length)) {
    block->data = nullptr;
    return end;
  }
  block->size = length;
  block->data = cursor;
  return cursor + length;
}

const uint8_t* read_offset_string(dwarf_attribute* a, dwarf_comp_unit* unit, const uint8_t* cursor,
                                  const uint8_t* end, unsigned row) {
  a->val.str = nullptr;
  if (!fits(cursor, end, unit->offset_size)) return end;
  uint64_t offset = dwarf_read_fixed(unit->file, unit->offset_size, &cursor, end);
  dwarf_debug_file* d = unit->debug_file;
  if (row == DWARF_ROW_ALT_STR) {
    if (!dwarf_open_alternate_file(unit)) return cursor;
    d = &unit->state->alt;
  }
  dwarf_buffer* b = row == DWARF_ROW_LINE_STR ? &d->line_str : &d->str;
  if (!dwarf_read_section(d->file, unit->state->section_names[row], d->symbols, offset, b)) return cursor;
  a->val.str = string_at(*b, offset);
  return cursor;
}

}  // namespace

// The alternate file named by the unit's file (shared strings of several debug files), opened on first use; the
// search accepts only a regular file whose build id is the one the link names.
bool dwarf_open_alternate_file(dwarf_comp_unit* unit) {
  dwarf_debug_state* state = unit->state;
  if (state->alt_tried) return state->alt.file != nullptr;
  state->alt_tried = true;
  char* path = kov_find_alt_debug_file(unit->file, KOV_GLOBAL_DEBUG_DIRECTORY);
  if (path == nullptr) return false;
  kov_file* alt = kov_open_for_reading(path, nullptr);
  std::free(path);
  if (alt == nullptr) return false;
  alt->flags |= KOV_FILE_DECOMPRESS;
  if (!kov_recognize_format(alt, KOV_FORMAT_OBJECT)) {
    kov_close_file(alt);
    return false;
  }
  state->alt.file = alt;
  return true;
}

uint64_t dwarf_read_fixed(kov_file* file, unsigned size, const uint8_t** cursor, const uint8_t* end) {
  if (!fits(*cursor, end, size)) {
    *cursor = end;
    return 0;
  }
  const uint8_t* p = *cursor;
  *cursor += size;
  const kov_target_vector* t = file->target;
  switch (size) {
    case 1: return p[0];
    case 2: return t->load_data_u16(p);
    case 4: return t->load_data_u32(p);
    case 8: return t->load_data_u64(p);
    case 3: {
      bool big = t->data_order == KOV_BIG_ENDIAN;
      return big ? (uint64_t{p[0]} << 16) | (uint64_t{p[1]} << 8) | p[2]
                 : (uint64_t{p[2]} << 16) | (uint64_t{p[1]} << 8) | p[0];
    }
    default: return 0;
  }
}

uint64_t dwarf_read_address(kov_file* file, unsigned size, const uint8_t** cursor, const uint8_t* end) {
  if (!fits(*cursor, end, size)) {
    *cursor = end;
    return 0;
  }
  const uint8_t* p = *cursor;
  const kov_target_vector* t = file->target;
  bool sign = kov_sign_extends_addresses(file) > 0;
  *cursor += size;
  switch (size) {
    case 2: return sign ? static_cast<uint64_t>(t->load_data_s16(p)) : t->load_data_u16(p);
    case 4: return sign ? static_cast<uint64_t>(t->load_data_s32(p)) : t->load_data_u32(p);
    case 8: return t->load_data_u64(p);
    default: kov_internal_abort(__FILE__, __LINE__, "read_address");
  }
}

bool dwarf_spend_work(dwarf_debug_file* d, uint64_t amount) {
  if (!d->work_set) {
    uint64_t size = d->file != nullptr ? kov_io_file_size(d->file) : 0;
    d->work_left = (size < (uint64_t{1} << 40) ? size : uint64_t{1} << 40) * 16 + (uint64_t{1} << 22);
    d->work_set = true;
  }
  if (amount > d->work_left) return false;
  d->work_left -= amount;
  return true;
}

bool dwarf_is_string_form(uint32_t form) {
  using namespace dwarf;
  switch (form) {
    case FORM_string: case FORM_strp: case FORM_strx: case FORM_line_strp: case FORM_strx1: case FORM_strx2:
    case FORM_strx3: case FORM_strx4: case FORM_ZUL_strp_alt: return true;
    default: return false;
  }
}

const dwarf_abbrev* dwarf_lookup_abbrev(dwarf_abbrev** table, uint32_t number) {
  for (const dwarf_abbrev* a = table[number % DWARF_ABBREV_BUCKETS]; a != nullptr; a = a->next)
    if (a->number == number) return a;
  return nullptr;
}

dwarf_abbrev** dwarf_read_abbrevs(kov_file* file, uint64_t offset, dwarf_debug_state* state,
                                  dwarf_debug_file* debug_file) {
  if (debug_file->abbrev_cache == nullptr) return nullptr;
  dwarf_abbrev_cache_entry** bucket = &debug_file->abbrev_cache[offset % DWARF_ABBREV_CACHE_BUCKETS];
  for (dwarf_abbrev_cache_entry* e = *bucket; e != nullptr; e = e->next)
    if (e->offset == offset) return e->abbrevs;
  if (!dwarf_read_section(file, state->section_names[DWARF_ROW_ABBREV], debug_file->symbols, offset,
                          &debug_file->abbrev))
    return nullptr;
  auto** table = static_cast<dwarf_abbrev**>(kov_pool_zalloc(file, DWARF_ABBREV_BUCKETS * sizeof(dwarf_abbrev*)));
  if (table == nullptr) return nullptr;
  const uint8_t* cursor = debug_file->abbrev.data + offset;
  const uint8_t* end = debug_file->abbrev.data + debug_file->abbrev.size;
  // A table is read no further than the work left allows.
  if (!dwarf_spend_work(debug_file, 0)) return nullptr;
  if (static_cast<uint64_t>(end - cursor) > debug_file->work_left) end = cursor + debug_file->work_left;
  uint64_t number = read_uleb(&cursor, end);
  while (number != 0 && number <= UINT32_MAX) {
    auto* a = static_cast<dwarf_abbrev*>(kov_pool_zalloc(file, sizeof(dwarf_abbrev)));
    if (a == nullptr) return nullptr;
    a->number = static_cast<uint32_t>(number);
    a->tag = static_cast<uint32_t>(read_uleb(&cursor, end));
    a->has_children = read_u8(&cursor, end) != 0;
    uint32_t capacity = 0;
    for (;;) {
      uint64_t name = read_uleb(&cursor, end);
      uint64_t form = read_uleb(&cursor, end);
      int64_t constant = -1;
      if (form == dwarf::FORM_implicit_const) constant = read_sleb(&cursor, end);
      if (name == 0) break;
      if (a->attr_count == capacity) {
        // Grows geometrically so that a long attribute list costs linear time and memory.
        if (capacity >= (1u << 24)) return nullptr;
        uint32_t grown = capacity < 4 ? 4 : capacity * 2;
        auto* attrs = static_cast<dwarf_attr_spec*>(kov_pool_alloc(file, uint64_t{grown} * sizeof(dwarf_attr_spec)));
        if (attrs == nullptr) return nullptr;
        if (a->attr_count != 0) std::memcpy(attrs, a->attrs, a->attr_count * sizeof(dwarf_attr_spec));
        a->attrs = attrs;
        capacity = grown;
      }
      a->attrs[a->attr_count++] = dwarf_attr_spec{static_cast<uint32_t>(name), static_cast<uint32_t>(form), constant};
      if (cursor >= end) break;
    }
    unsigned slot = a->number % DWARF_ABBREV_BUCKETS;
    a->next = table[slot];
    table[slot] = a;
    if (cursor >= end) break;
    number = read_uleb(&cursor, end);
    if (number <= UINT32_MAX && dwarf_lookup_abbrev(table, static_cast<uint32_t>(number)) != nullptr) break;
  }
  if (!dwarf_spend_work(debug_file, static_cast<uint64_t>(cursor - (debug_file->abbrev.data + offset)))) return nullptr;
  auto* entry = static_cast<dwarf_abbrev_cache_entry*>(kov_pool_alloc(file, sizeof(dwarf_abbrev_cache_entry)));
  if (entry == nullptr) return nullptr;
  *entry = dwarf_abbrev_cache_entry{offset, table, *bucket};
  *bucket = entry;
  return table;
}

const uint8_t* dwarf_read_attribute(dwarf_attribute* a, uint32_t form, int64_t implicit_const, dwarf_comp_unit* unit,
                                    const uint8_t* cursor, const uint8_t* end) {
  using namespace dwarf;
  a->val.u = 0;
  if (cursor >= end && form != FORM_flag_present && form != FORM_implicit_const) {
    kov_report_error("DWARF error: info pointer extends beyond end of attributes");
    kov_set_error(KOV_ERR_BAD_VALUE);
    a->form = form;
    return cursor;
  }
  if (form == FORM_indirect) {
    // The form code comes from the data; an indirect form naming itself again would never end.
    form = static_cast<uint32_t>(read_uleb(&cursor, end));
    if (form == FORM_implicit_const) implicit_const = read_sleb(&cursor, end);
    if (form == FORM_indirect) {
      kov_report_error("DWARF error: invalid or unhandled FORM value: %#x", form);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return nullptr;
    }
    if (cursor >= end && form != FORM_flag_present && form != FORM_implicit_const) {
      kov_report_error("DWARF error: info pointer extends beyond end of attributes");
      kov_set_error(KOV_ERR_BAD_VALUE);
      a->form = form;
      return cursor;
    }
  }
  a->form = form;
  kov_file* file = unit->file;
  switch (form) {
    case FORM_addr: a->val.u = dwarf_read_address(file, unit->address_size, &cursor, end); return cursor;
    case FORM_block2: return read_block(a, unit, cursor, end, 2);
    case FORM_block4: return read_block(a, unit, cursor, end, 4);
    case FORM_block: case FORM_exprloc: return read_block(a, unit, cursor, end, 0);
    case FORM_block1: return read_block(a, unit, cursor, end, 1);
    case FORM_data1: case FORM_flag: case FORM_ref1: a->val.u = dwarf_read_fixed(file, 1, &cursor, end); return cursor;
    case FORM_data2: case FORM_ref2: a->val.u = dwarf_read_fixed(file, 2, &cursor, end); return cursor;
    case FORM_data4: case FORM_ref4: a->val.u = dwarf_read_fixed(file, 4, &cursor, end); return cursor;
    case FORM_data8: case FORM_ref8: case FORM_ref_sig8:
      a->val.u = dwarf_read_fixed(file, 8, &cursor, end);
      return cursor;
    case FORM_addrx1: case FORM_addrx2: case FORM_addrx3: case FORM_addrx4: case FORM_addrx: {
      static constexpr unsigned sizes[] = {1, 2, 3, 4};
      uint64_t index = form == FORM_addrx ? read_uleb(&cursor, end)
                                          : dwarf_read_fixed(file, sizes[form - FORM_addrx1], &cursor, end);
      a->val.u = indexed_address(unit, index);
      return cursor;
    }
    case FORM_sdata: a->val.s = read_sleb(&cursor, end); return cursor;
    case FORM_udata: case FORM_ref_udata: a->val.u = read_uleb(&cursor, end); return cursor;
    case FORM_loclistx: a->val.u = read_uleb(&cursor, end); return cursor;
    case FORM_rnglistx: {
      // Kept as the index: the range reader resolves it through the unit's range-list base.
      a->val.u = read_uleb(&cursor, end);
      return cursor;
    }
    case FORM_ref_addr:
      a->val.u = dwarf_read_fixed(file, unit->version == 2 ? unit->address_size : unit->offset_size, &cursor, end);
      return cursor;
    case FORM_sec_offset: case FORM_ZUL_ref_alt:
      a->val.u = dwarf_read_fixed(file, unit->offset_size, &cursor, end);
      return cursor;
    case FORM_string: {
      const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(cursor, 0, static_cast<size_t>(end - cursor)));
      if (zero == nullptr) {
        a->val.str = nullptr;
        return end;
      }
      a->val.str = zero == cursor ? nullptr : reinterpret_cast<const char*>(cursor);
      return zero + 1;
    }
    case FORM_strp: return read_offset_string(a, unit, cursor, end, DWARF_ROW_STR);
    case FORM_line_strp: return read_offset_string(a, unit, cursor, end, DWARF_ROW_LINE_STR);
    case FORM_ZUL_strp_alt: return read_offset_string(a, unit, cursor, end, DWARF_ROW_ALT_STR);
    case FORM_strx: case FORM_strx1: case FORM_strx2: case FORM_strx3: case FORM_strx4: {
      static constexpr unsigned sizes[] = {1, 2, 3, 4};
      uint64_t index = form == FORM_strx ? read_uleb(&cursor, end)
                                         : dwarf_read_fixed(file, sizes[form - FORM_strx1], &cursor, end);
      a->val.str = indexed_string(unit, index);
      return cursor;
    }
    case FORM_data16: {
      auto* block = static_cast<dwarf_block*>(kov_pool_zalloc(file, sizeof(dwarf_block)));
      a->val.block = block;
      if (block == nullptr) return nullptr;
      if (!fits(cursor, end, 16)) return end;
      block->size = 16;
      block->data = cursor;
      return cursor + 16;
    }
    case FORM_flag_present: a->val.u = 1; return cursor;
    case FORM_implicit_const:
      a->form = FORM_sdata;
      a->val.s = implicit_const;
      return cursor;
    default:
      kov_report_error("DWARF error: invalid or unhandled FORM value: %#x", form);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return nullptr;
  }
}

bool dwarf_ranges_contain(const dwarf_arange* first, uint64_t address) {
  for (const dwarf_arange* r = first; r != nullptr; r = r->next)
    if (r->low <= address && address < r->high) return true;
  return false;
}

bool dwarf_add_range(dwarf_comp_unit* unit, dwarf_arange* first, uint64_t low, uint64_t high) {
  if (low == high) return true;
  if (first->high == 0) {
    first->low = low;
    first->high = high;
    return true;
  }
  // Only the first range and the newest one (kept right after it) are candidates for joining: ranges arrive
  // mostly in ascending order, and walking the whole list for each new range would make a hostile range list
  // of a few hundred thousand entries cost quadratic time. The covered addresses are the same either way.
  for (dwarf_arange* r : {first, first->next}) {
    if (r == nullptr) continue;
    if (r->high == low) {
      r->high = high;
      return true;
    }
    if (r->low == high) {
      r->low = low;
      return true;
    }
  }
  auto* r = static_cast<dwarf_arange*>(kov_pool_zalloc(unit->file, sizeof(dwarf_arange)));
  if (r == nullptr) return false;
  r->low = low;
  r->high = high;
  r->next = first->next;
  first->next = r;
  return true;
}

namespace {

bool read_ranges_v2(dwarf_comp_unit* unit, dwarf_arange* first, uint64_t offset) {
  dwarf_debug_file* d = unit->debug_file;
  if (d->ranges.data == nullptr &&
      !dwarf_read_section(d->file, unit->state->section_names[DWARF_ROW_RANGES], d->symbols, 0, &d->ranges))
    return false;
  if (offset > d->ranges.size) return false;
  const uint8_t* cursor = d->ranges.data + offset;
  const uint8_t* end = d->ranges.data + d->ranges.size;
  unsigned size = unit->address_size;
  uint64_t all_ones = size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
  uint64_t base = unit->base_address;
  while (fits(cursor, end, 2 * uint64_t{size})) {
    uint64_t low = dwarf_read_address(d->file, size, &cursor, end);
    uint64_t high = dwarf_read_address(d->file, size, &cursor, end);
    if (low == 0 && high == 0) return true;
    if ((low & all_ones) == all_ones && (high & all_ones) != all_ones) {
      base = high;
    } else if (!dwarf_add_range(unit, first, base + low, base + high)) {
      return false;
    }
  }
  return false;
}

bool read_rnglists(dwarf_comp_unit* unit, dwarf_arange* first, uint64_t offset) {
  dwarf_debug_file* d = unit->debug_file;
  if (d->rnglists.data == nullptr &&
      !dwarf_read_section(d->file, unit->state->section_names[DWARF_ROW_RNGLISTS], d->symbols, 0, &d->rnglists))
    return false;
  if (offset > d->rnglists.size) return false;
  const uint8_t* cursor = d->rnglists.data + offset;
  const uint8_t* end = d->rnglists.data + d->rnglists.size;
  unsigned size = unit->address_size;
  uint64_t base = unit->base_address;
  // Every entry consumes at least its kind byte, so the walk ends within the section.
  while (cursor < end) {
    uint8_t kind = *cursor++;
    switch (kind) {
      case 0: return true;  // DW_RLE_end_of_list
      case 1:               // DW_RLE_base_addressx
        if (cursor >= end) return false;
        base = indexed_address(unit, read_uleb(&cursor, end));
        break;
      case 2: {  // DW_RLE_startx_endx
        if (cursor >= end) return false;
        uint64_t low = indexed_address(unit, read_uleb(&cursor, end));
        if (cursor >= end) return false;
        uint64_t high = indexed_address(unit, read_uleb(&cursor, end));
        if (!dwarf_add_range(unit, first, low, high)) return false;
        break;
      }
      case 3: {  // DW_RLE_startx_length
        if (cursor >= end) return false;
        uint64_t low = indexed_address(unit, read_uleb(&cursor, end));
        if (cursor >= end) return false;
        uint64_t length = read_uleb(&cursor, end);
        if (!dwarf_add_range(unit, first, low, low + length)) return false;
        break;
      }
      case 4: {  // DW_RLE_offset_pair
        if (cursor >= end) return false;
        uint64_t a = read_uleb(&cursor, end);
        if (cursor >= end) return false;
        uint64_t b = read_uleb(&cursor, end);
        if (!dwarf_add_range(unit, first, base + a, base + b)) return false;
        break;
      }
      case 5:  // DW_RLE_base_address
        if (!fits(cursor, end, size)) return false;
        base = dwarf_read_address(d->file, size, &cursor, end);
        break;
      case 6: {  // DW_RLE_start_end
        if (!fits(cursor, end, 2 * uint64_t{size})) return false;
        uint64_t low = dwarf_read_address(d->file, size, &cursor, end);
        uint64_t high = dwarf_read_address(d->file, size, &cursor, end);
        if (!dwarf_add_range(unit, first, low, high)) return false;
        break;
      }
      case 7: {  // DW_RLE_start_length
        if (!fits(cursor, end, size)) return false;
        uint64_t low = dwarf_read_address(d->file, size, &cursor, end);
        if (cursor >= end) return false;
        uint64_t length = read_uleb(&cursor, end);
        if (!dwarf_add_range(unit, first, low, low + length)) return false;
        break;
      }
      default: return false;
    }
  }
  return false;
}

}  // namespace

bool dwarf_read_range_list(dwarf_comp_unit* unit, dwarf_arange* first, uint64_t offset) {
  return unit->version <= 4 ? read_ranges_v2(unit, first, offset) : read_rnglists(unit, first, offset);
}

namespace {

// The value of DW_AT_ranges as an offset into the range-list section.
bool ranges_offset(dwarf_comp_unit* unit, const dwarf_attribute& a, uint64_t* offset) {
  if (a.form == dwarf::FORM_rnglistx) return indexed_range_list_offset(unit, a.val.u, offset);
  *offset = a.val.u;
  return true;
}

// The index bases of a DWARF 5 unit entry may follow the attributes that use them; they are read first.
bool read_unit_bases(dwarf_comp_unit* unit, const dwarf_abbrev* abbrev, const uint8_t* cursor, const uint8_t* end) {
  unit->bases_known = false;
  for (uint32_t i = 0; i < abbrev->attr_count; ++i) {
    dwarf_attribute a{};
    a.name = abbrev->attrs[i].name;
    cursor = dwarf_read_attribute(&a, abbrev->attrs[i].form, abbrev->attrs[i].implicit_const, unit, cursor, end);
    if (cursor == nullptr) return false;
    if (a.name == dwarf::AT_str_offsets_base) unit->str_offsets_base = a.val.u;
    if (a.name == dwarf::AT_addr_base) unit->addr_base = a.val.u;
    if (a.name == dwarf::AT_rnglists_base) unit->rnglists_base = a.val.u;
  }
  if (unit->str_offsets_base == 0) unit->str_offsets_base = unit->offset_size == 8 ? 16 : 8;
  if (unit->addr_base == 0) unit->addr_base = unit->offset_size == 8 ? 16 : 8;
  unit->bases_known = true;
  return true;
}

// Keeps only the part after a "host:" prefix of a compilation directory ("host:/dir" or "host:./dir").
const char* strip_host_prefix(const char* dir) {
  const char* colon = std::strchr(dir, ':');
  if (colon != nullptr && colon != dir && colon[-1] == '.' && colon[1] == '/') return colon + 1;
  return dir;
}

dwarf_comp_unit* parse_unit(dwarf_debug_state* state, dwarf_debug_file* d, const uint8_t* unit_start,
                            const uint8_t* cursor, const uint8_t* end, unsigned offset_size) {
  uint64_t length = static_cast<uint64_t>(end - cursor);
  if (length < 2) return nullptr;
  kov_file* file = d->file;
  unsigned version = static_cast<unsigned>(dwarf_read_fixed(file, 2, &cursor, end));
  if (version < 2 || version > 5) {
    if (version != 0) {
      kov_report_error(
          "DWARF error: found dwarf version '%u', this reader only handles version 2, 3, 4 and 5 information",
          version);
      kov_set_error(KOV_ERR_BAD_VALUE);
    }
    return nullptr;
  }
  unsigned unit_type = 1;
  unsigned address_size = 0;
  if (version == 5) {
    unit_type = read_u8(&cursor, end);
    address_size = read_u8(&cursor, end);
  }
  uint64_t abbrev_offset = dwarf_read_fixed(file, offset_size, &cursor, end);
  if (version < 5) address_size = read_u8(&cursor, end);
  if (version == 5 && unit_type == 2) cursor = fits(cursor, end, 8 + uint64_t{offset_size}) ? cursor + 8 + offset_size : end;
  if (version == 5 && (unit_type == 4 || unit_type == 5)) cursor = fits(cursor, end, 8) ? cursor + 8 : end;
  if (address_size > 8) {
    kov_report_error("DWARF error: found address size '%u', this reader can not handle sizes greater than '%u'",
                     address_size, 8u);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  if (address_size != 2 && address_size != 4 && address_size != 8) {
    kov_report_error(
        "DWARF error: found address size '%u', this reader can only handle address sizes '2', '4' and '8'",
        address_size);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  dwarf_abbrev** abbrevs = dwarf_read_abbrevs(file, abbrev_offset, state, d);
  if (abbrevs == nullptr) return nullptr;
  uint64_t number = read_uleb(&cursor, end);
  if (number == 0) return nullptr;
  const dwarf_abbrev* abbrev = number <= UINT32_MAX ? dwarf_lookup_abbrev(abbrevs, static_cast<uint32_t>(number)) : nullptr;
  if (abbrev == nullptr) {
    kov_report_error("DWARF error: could not find abbrev number %u", static_cast<unsigned>(number));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  if (!dwarf_spend_work(d, 2 * uint64_t{abbrev->attr_count} + 1)) return nullptr;
  auto* unit = static_cast<dwarf_comp_unit*>(kov_pool_zalloc(file, sizeof(dwarf_comp_unit)));
  if (unit == nullptr) return nullptr;
  unit->version = static_cast<int32_t>(version);
  unit->address_size = static_cast<uint8_t>(address_size);
  unit->offset_size = static_cast<uint8_t>(offset_size);
  unit->abbrevs = abbrevs;
  unit->file = file;
  unit->state = state;
  unit->debug_file = d;
  unit->unit_start = unit_start;
  unit->unit_end = end;
  if (version == 5) {
    if (!read_unit_bases(unit, abbrev, cursor, end)) return nullptr;
  } else {
    unit->bases_known = true;
  }

  uint64_t low = 0, high = 0;
  bool high_relative = false;
  for (uint32_t i = 0; i < abbrev->attr_count; ++i) {
    dwarf_attribute a{};
    a.name = abbrev->attrs[i].name;
    cursor = dwarf_read_attribute(&a, abbrev->attrs[i].form, abbrev->attrs[i].implicit_const, unit, cursor, end);
    if (cursor == nullptr) return nullptr;
    switch (a.name) {
      case dwarf::AT_stmt_list:
        unit->has_line_program = 1;
        unit->line_offset = static_cast<uint32_t>(a.val.u);
        break;
      case dwarf::AT_name:
        if (dwarf_is_string_form(a.form)) unit->name = a.val.str;
        break;
      case dwarf::AT_low_pc:
        low = a.val.u;
        if (abbrev->tag == dwarf::TAG_compile_unit || abbrev->tag == dwarf::TAG_skeleton_unit)
          unit->base_address = low;
        break;
      case dwarf::AT_high_pc:
        high = a.val.u;
        high_relative = a.form != dwarf::FORM_addr && a.form != dwarf::FORM_addrx && !(a.form >= dwarf::FORM_addrx1 && a.form <= dwarf::FORM_addrx4);
        break;
      case dwarf::AT_ranges: {
        uint64_t offset = 0;
        if (!ranges_offset(unit, a, &offset) || !dwarf_read_range_list(unit, &unit->ranges, offset)) return nullptr;
        break;
      }
      case dwarf::AT_comp_dir:
        if (dwarf_is_string_form(a.form)) {
          unit->comp_dir = a.val.str != nullptr ? strip_host_prefix(a.val.str) : nullptr;
        } else {
          kov_report_error("DWARF error: DW_AT_comp_dir attribute encountered with a non-string form");
          unit->comp_dir = nullptr;
        }
        break;
      case dwarf::AT_language: unit->language = static_cast<int32_t>(a.val.u); break;
      default: break;
    }
  }
  if (high_relative) high += low;
  if (high != 0 && !dwarf_add_range(unit, &unit->ranges, low, high)) return nullptr;
  unit->first_child = cursor;
  return unit;
}

}  // namespace

dwarf_comp_unit* dwarf_read_next_unit(dwarf_debug_state* state, dwarf_debug_file* d) {
  if (d->info_buffer == nullptr) return nullptr;
  const uint8_t* buffer_end = d->info_buffer + d->info_size;
  const uint8_t* cursor = d->info_cursor;
  if (cursor >= buffer_end) return nullptr;
  const uint8_t* unit_start = cursor;
  if (!fits(cursor, buffer_end, 4)) {
    d->info_cursor = buffer_end;
    return nullptr;
  }
  kov_file* file = d->file;
  uint64_t length = dwarf_read_fixed(file, 4, &cursor, buffer_end);
  unsigned offset_size = 4;
  if (length == 0xffffffffu) {
    length = dwarf_read_fixed(file, 8, &cursor, buffer_end);
    offset_size = 8;
  } else if (length == 0) {
    length = dwarf_read_fixed(file, 4, &cursor, buffer_end);
    offset_size = 8;
  }
  if (length == 0 || !fits(cursor, buffer_end, length)) {
    d->info_cursor = buffer_end;
    return nullptr;
  }
  const uint8_t* end = cursor + length;
  dwarf_comp_unit* unit = parse_unit(state, d, unit_start, cursor, end, offset_size);
  if (unit == nullptr) {
    // Nothing after a damaged unit can be trusted.
    d->info_cursor = buffer_end;
    return nullptr;
  }
  unit->number = d->units != nullptr ? d->units->number + 1 : 0;
  unit->older = d->units;
  if (d->units != nullptr) d->units->newer = unit;
  d->units = unit;
  if (d->oldest_unit == nullptr) d->oldest_unit = unit;
  d->info_cursor = end;
  dwarf_note_unit_ranges(unit);
  return unit;
}

// Shared with the function scan: DW_AT_ranges of a function entry.
bool dwarf_read_ranges_attribute(dwarf_comp_unit* unit, const dwarf_attribute& a, dwarf_arange* first) {
  uint64_t offset = 0;
  return ranges_offset(unit, a, &offset) && dwarf_read_range_list(unit, first, offset);
}
