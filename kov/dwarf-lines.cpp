// DWARF line programs: header and file tables of versions 2-5, the line state machine, sorted sequences and lookup.
#include "kov/dwarf.h"

#include "kov/kov-target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Decodes one unit's line-number program into a table of address-sorted row sequences and answers
// which file and line an address belongs to. dwarf_unit_decode runs the decoder once per unit. The
// decoder parses the header, fills the directory and file tables, then runs the opcodes, which
// name files through those tables. Rows gather in a heap buffer and move to the file's pool at the
// end of each sequence. Sequences must be sorted and trimmed before a lookup, since the lookup
// bisects them. The readers share a cursor that stops at the end of the data, so truncated input
// yields zeros or null.
bool fits(const uint8_t* cursor, const uint8_t* end, uint64_t count) {
  // The order test comes first because a negative distance cast to unsigned would look like plenty
  // of room.
  return cursor <= end && static_cast<uint64_t>(end - cursor) >= count;
}

uint64_t read_uleb(const uint8_t** cursor, const uint8_t* end) { return kov_read_leb128_bounded(cursor, false, end); }

uint8_t read_u8(const uint8_t** cursor, const uint8_t* end) {
  // At the end of the data the result is 0, the same as a real zero byte, so a caller that must
  // tell them apart checks the cursor itself.
  if (!fits(*cursor, end, 1)) {
    *cursor = end;
    return 0;
  }
  return *(*cursor)++;
}

// A zero-terminated string inside [cursor, end); an unterminated one leaves the cursor at the end.
const char* read_cstring(const uint8_t** cursor, const uint8_t* end) {
  if (*cursor >= end) return nullptr;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(*cursor, 0, static_cast<size_t>(end - *cursor)));
  if (zero == nullptr) {
    *cursor = end;
    return nullptr;
  }
  // The result points into the section bytes and is not copied, so those bytes must outlive any
  // table that stores the name. An empty string gives a valid pointer to a zero byte, while a
  // missing terminator gives null.
  const char* text = reinterpret_cast<const char*>(*cursor);
  *cursor = zero + 1;
  return text;
}

const char* pool_copy(kov_file* file, const char* text) {
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(kov_pool_alloc(file, n + 1));
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

// Accepts both slash styles and a drive prefix such as "C:". The test of name[0] keeps an empty
// string from being read past its terminator.
bool is_absolute(const char* name) { return name[0] == '/' || name[0] == '\\' || (name[0] != 0 && name[1] == ':'); }

// Pool arrays grow geometrically so that hostile tables cost linear time and memory.
template <typename T>
bool grow(kov_file* file, T** array, uint32_t count, uint32_t* capacity) {
  if (count < *capacity) return true;
  // Capacities run 5, 10, 20 and so on. Testing the limit before doubling keeps the 32-bit value
  // from overflowing: 41943040 may still double to 83886080, which is then refused further growth.
  if (*capacity >= (1u << 26)) return false;
  uint32_t grown = *capacity < 5 ? 5 : *capacity * 2;
  auto* a = static_cast<T*>(kov_pool_alloc(file, uint64_t{grown} * sizeof(T)));
  if (a == nullptr) return false;
  // The old block stays in the pool and is only left behind. On the first growth there is no old
  // array to copy from.
  if (count != 0) std::memcpy(static_cast<void*>(a), *array, uint64_t{count} * sizeof(T));
  *array = a;
  *capacity = grown;
  return true;
}

bool add_dir(dwarf_line_table* t, const char* name) {
  if (!grow(t->file, &t->dirs, t->dir_count, &t->dir_capacity)) return false;
  t->dirs[t->dir_count++] = name;
  return true;
}

// The three numbers are narrowed to 32 bits. The name is stored as a pointer and may be null,
// which dwarf_line_file_name turns into "<unknown>".
bool add_file(dwarf_line_table* t, const char* name, uint64_t dir, uint64_t time, uint64_t size) {
  if (!grow(t->file, &t->files, t->file_count, &t->file_capacity)) return false;
  t->files[t->file_count++] = dwarf_line_file{name, static_cast<uint32_t>(dir), static_cast<uint32_t>(time),
                                              static_cast<uint32_t>(size)};
  return true;
}

// Rows of the sequence being decoded (heap, grown geometrically).
struct row_builder {
  dwarf_line_row* rows = nullptr;
  uint64_t count = 0;
  uint64_t capacity = 0;
  // Frees the buffer on every way out of run_program, including its early failures.
  ~row_builder() { std::free(rows); }
  bool push(const dwarf_line_row& row) {
    // Two rows at the same place in a row keep only the later one.
    if (count != 0) {
      dwarf_line_row& last = rows[count - 1];
      // The end flag is part of the comparison so that an end row at the address of the last
      // ordinary row is added after it instead of replacing it.
      if (last.address == row.address && last.op_index == row.op_index && last.end_sequence == row.end_sequence) {
        last = row;
        return true;
      }
    }
    if (count == capacity) {
      uint64_t grown = capacity < 16 ? 16 : capacity * 2;
      auto* r = static_cast<dwarf_line_row*>(kov_heap_realloc(rows, grown * sizeof(dwarf_line_row)));
      if (r == nullptr) return false;
      rows = r;
      capacity = grown;
    }
    rows[count++] = row;
    return true;
  }
};

// Ignores the end flag, so finish_sequence has to keep the end row out of the range it sorts.
bool row_before(const dwarf_line_row& a, const dwarf_line_row& b) {
  return a.address < b.address || (a.address == b.address && a.op_index < b.op_index);
}

// Ends a sequence: rows go to the pool in address order, the end row last.
bool finish_sequence(dwarf_line_table* t, row_builder* b) {
  if (b->count == 0) return true;
  dwarf_line_row* rows = b->rows;
  uint64_t n = b->count;
  bool has_end = rows[n - 1].end_sequence != 0;
  // A program that stops without an end opcode has no end row, and then all its rows are sorted.
  uint64_t body = has_end ? n - 1 : n;
  // The sort must be stable: the loop below lets the later of two equal rows win, and that means
  // "decoded last" only if equal rows keep their decoding order.
  std::stable_sort(rows, rows + body, row_before);
  // Of rows at one place after sorting, the one decoded last stands.
  uint64_t kept = 0;
  for (uint64_t i = 0; i < body; ++i) {
    if (kept != 0 && rows[kept - 1].address == rows[i].address && rows[kept - 1].op_index == rows[i].op_index)
      rows[kept - 1] = rows[i];
    else
      rows[kept++] = rows[i];
  }
  if (has_end) rows[kept++] = rows[n - 1];
  auto* pool_rows = static_cast<dwarf_line_row*>(kov_pool_alloc(t->file, kept * sizeof(dwarf_line_row)));
  if (pool_rows == nullptr) return false;
  std::memcpy(pool_rows, rows, kept * sizeof(dwarf_line_row));
  if (!grow(t->file, &t->sequences, t->sequence_count, &t->sequence_capacity)) return false;
  uint64_t high = 0;
  // The maximum is taken over every row, because an ordinary row may lie above the address of the
  // end row.
  for (uint64_t i = 0; i < kept; ++i) high = std::max(high, pool_rows[i].address);
  // The last field is the order of decoding, which sort_sequences uses to break ties.
  t->sequences[t->sequence_count] = dwarf_line_sequence{pool_rows[0].address, high, pool_rows, kept, t->sequence_count};
  ++t->sequence_count;
  // Only the count is reset, so the next sequence reuses the buffer.
  b->count = 0;
  return true;
}

// Sorts sequences by start and trims overlaps so that a lookup is a binary search.
void sort_sequences(dwarf_line_table* t) {
  if (t->sequence_count == 0) return;
  // Among sequences with the same start the longest comes first, so the shorter ones fall inside
  // it and are dropped below.
  std::sort(t->sequences, t->sequences + t->sequence_count,
            [](const dwarf_line_sequence& a, const dwarf_line_sequence& b) {
              if (a.low != b.low) return a.low < b.low;
              if (a.high != b.high) return a.high > b.high;
              return a.position < b.position;
            });
  uint32_t kept = 1;
  uint64_t end = t->sequences[0].high;
  for (uint32_t i = 1; i < t->sequence_count; ++i) {
    dwarf_line_sequence s = t->sequences[i];
    // With [0x10,0x40), [0x20,0x30) and [0x30,0x50), the second is dropped and the third becomes
    // [0x40,0x50). Only the bounds change; the rows of a trimmed sequence still begin at its old
    // start, which the row search in the lookup tolerates.
    if (s.low < end) {
      if (s.high <= end) continue;
      s.low = end;
    }
    end = std::max(end, s.high);
    t->sequences[kept++] = s;
  }
  t->sequence_count = kept;
}

// Reads a DWARF 5 directory or file table: entry formats, then the entries; entry 0 is kept (file index 0 is valid).
bool read_entry_formats(dwarf_comp_unit* unit, const uint8_t** cursor, const uint8_t* end, dwarf_line_table* t,
                        bool files) {
  // Works on a copy of the cursor, so the caller's position moves only on success.
  const uint8_t* p = *cursor;
  unsigned format_count = read_u8(&p, end);
  // Remembers where the format pairs begin. The first pass merely steps over them to reach the
  // entry count, and each entry then decodes them again from here.
  const uint8_t* formats = p;
  for (unsigned i = 0; i < format_count; ++i) {
    read_uleb(&p, end);
    read_uleb(&p, end);
  }
  uint64_t entry_count = read_uleb(&p, end);
  // Tested before the format count, because an empty table may properly declare no formats.
  if (entry_count == 0) {
    *cursor = p;
    return true;
  }
  if (format_count == 0) {
    kov_report_error("DWARF error: zero format count");
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  // Each entry must take at least one byte, so a count above the bytes left cannot be honest and
  // is refused before anything is allocated.
  if (entry_count > static_cast<uint64_t>(end - p)) {
    kov_report_error("DWARF error: data count (%llx) larger than buffer size", static_cast<unsigned long long>(entry_count));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  for (uint64_t e = 0; e < entry_count; ++e) {
    const char* name = nullptr;
    uint64_t dir = 0, time = 0, size = 0;
    const uint8_t* f = formats;
    const uint8_t* entry_start = p;
    for (unsigned i = 0; i < format_count; ++i) {
      uint64_t content = read_uleb(&f, end);
      uint64_t form = read_uleb(&f, end);
      dwarf_attribute a{};
      const uint8_t* next = dwarf_read_attribute(&a, static_cast<uint32_t>(form), 0, unit, p, end);
      if (next == nullptr) return false;
      // A form that takes no bytes is tolerated in mid-data but not once the data has run out.
      if (next == p && p >= end) return false;
      p = next;
      switch (content) {
        case 1:  // DW_LNCT_path
          if (a.form == dwarf::FORM_string || a.form == dwarf::FORM_line_strp || dwarf_is_string_form(a.form))
            name = a.val.str;
          break;
        case 2: case 3: case 4: {  // directory index, timestamp, size
          bool data = a.form == dwarf::FORM_data1 || a.form == dwarf::FORM_data2 || a.form == dwarf::FORM_data4 ||
                      a.form == dwarf::FORM_data8 || a.form == dwarf::FORM_udata;
          // The conditional picks which variable to assign. Values in any other form are ignored
          // and leave the default of 0.
          if (data) (content == 2 ? dir : content == 3 ? time : size) = static_cast<uint32_t>(a.val.u);
          break;
        }
        case 5: break;  // DW_LNCT_MD5
        default:
          if (content >= 0x2000 && content <= 0x3fff) break;  // vendor content types are skipped by their form
          kov_report_error("DWARF error: unknown format content type %llu", static_cast<unsigned long long>(content));
          kov_set_error(KOV_ERR_BAD_VALUE);
          return false;
      }
    }
    // Every real entry holds at least a path; an entry of no bytes could only make a huge count cheap to claim.
    if (p == entry_start) return false;
    // A directory keeps only its name; the other values are dropped.
    if (!(files ? add_file(t, name, dir, time, size) : add_dir(t, name))) return false;
  }
  *cursor = p;
  return true;
}

void bad_line_data() {
  kov_report_error("DWARF error: mangled line number section");
  kov_set_error(KOV_ERR_BAD_VALUE);
}

struct line_header {
  unsigned version = 0;
  unsigned offset_size = 4;
  uint8_t min_length = 1;
  // Stays 1 for versions before 4, whose header has no such field, and that selects the simple
  // address arithmetic in run_program.
  uint8_t max_ops = 1;
  int8_t line_base = 0;
  uint8_t line_range = 0;
  uint8_t opcode_base = 0;
  // Points into the section at the operand counts of the standard opcodes. Opcode 1 is at index 0,
  // hence the op - 1 where it is read.
  const uint8_t* opcode_lengths = nullptr;
};

// Runs the line-number program between cursor and end.
bool run_program(dwarf_comp_unit* unit, dwarf_line_table* t, const line_header& h, const uint8_t* cursor,
                 const uint8_t* end) {
  row_builder rows;
  while (cursor < end) {
    // The registers are declared inside the outer loop so that each sequence starts from fresh
    // values.
    uint64_t address = 0;
    unsigned op_index = 0;
    // The initial file register is 1. A version 5 table with a single entry has no index 1, so
    // entry 0 is used there; with no files the name stays null.
    const char* file_name = t->file_count > 1 || (t->file_count == 1 && !t->zero_based) ? dwarf_line_file_name(t, 1)
                      : t->file_count == 1 ? dwarf_line_file_name(t, 0)
                                           : nullptr;
    uint32_t line = 1, column = 0, discriminator = 0;
    // These start inverted so that the first row sets both. They become the address range handed
    // to the unit.
    uint64_t low = ~uint64_t{0}, high = 0;
    bool end_sequence = false;
    auto advance = [&](uint64_t n) {
      if (h.max_ops == 1) {
        address += n * h.min_length;
      } else {
        uint64_t total = op_index + n;
        // With several operations per instruction, op_index counts inside the instruction. For
        // op_index 2, n 5, max_ops 3 and min_length 16, the total is 7, so the address grows by 32
        // and op_index becomes 1.
        address += (total / h.max_ops) * h.min_length;
        op_index = static_cast<unsigned>(total % h.max_ops);
      }
    };
    auto add_row = [&](bool end_row) -> bool {
      const char* row_name = file_name != nullptr && file_name[0] != 0 ? file_name : nullptr;
      dwarf_line_row r{address, row_name, line, column, discriminator, static_cast<uint8_t>(op_index),
                       static_cast<uint8_t>(end_row ? 1 : 0)};
      // A discriminator applies to one row only, so it is cleared once the row has taken it.
      discriminator = 0;
      low = std::min(low, address);
      high = std::max(high, address);
      return rows.push(r);
    };
    auto fail = [] { return false; };
    while (!end_sequence && cursor < end) {
      uint8_t op = *cursor++;
      if (op >= h.opcode_base) {
        if (h.line_range == 0) return fail();
        // A special opcode packs an address step and a line step into one byte. With opcode_base
        // 13, line_base -5 and line_range 14, opcode 75 gives 62: the address advances by 62 / 14
        // = 4 and the line by -5 + 62 % 14 = 1.
        uint8_t adjusted = static_cast<uint8_t>(op - h.opcode_base);
        advance(adjusted / h.line_range);
        // A negative sum becomes a large unsigned value, and the wrapping addition then moves the
        // line backwards.
        line += static_cast<uint32_t>(h.line_base + adjusted % h.line_range);
        if (!add_row(false)) return fail();
        continue;
      }
      switch (op) {
        case 0: {
          uint64_t length = read_uleb(&cursor, end);
          if (cursor >= end) {
            bad_line_data();
            return fail();
          }
          // A length that claims more than is left is cut to the end of the data, so skipping to
          // body_end cannot leave the buffer.
          const uint8_t* body_end = length <= static_cast<uint64_t>(end - cursor) ? cursor + length : end;
          uint8_t ext = *cursor++;
          switch (ext) {
            case 1:  // DW_LNE_end_sequence
              if (!add_row(true)) return fail();
              // The end row has to be added first, since it raises high to the end of the
              // sequence.
              if (!dwarf_add_range(unit, &unit->ranges, low, high)) return fail();
              end_sequence = true;
              break;
            case 2: address = dwarf_read_address(unit->file, unit->address_size, &cursor, end); op_index = 0; break;
            case 3: {  // DW_LNE_define_file
              const char* name = read_cstring(&cursor, end);
              uint64_t dir = read_uleb(&cursor, end), time = read_uleb(&cursor, end), size = read_uleb(&cursor, end);
              // The new file takes the next number, and later opcodes of the same program can
              // select it.
              if (!add_file(t, name, dir, time, size)) return fail();
              break;
            }
            case 4: discriminator = static_cast<uint32_t>(read_uleb(&cursor, end)); break;
            case 0x80: cursor = body_end; break;  // DW_LNE_HP_source_file_correlation
            default:
              // Vendor extended opcodes carry their length; skipping them keeps the program readable.
              if (ext >= 0x80) {
                cursor = body_end;
                break;
              }
              bad_line_data();
              return fail();
          }
          break;
        }
        case 1:
          if (!add_row(false)) return fail();
          break;
        case 2: advance(read_uleb(&cursor, end)); break;
        // The one operand here read as signed, because lines may go down as well as up.
        case 3: line += static_cast<uint32_t>(kov_read_leb128_bounded(&cursor, true, end)); break;
        case 4:
          file_name = dwarf_line_file_name(t, read_uleb(&cursor, end));
          break;
        case 5: column = static_cast<uint32_t>(read_uleb(&cursor, end)); break;
        // These opcodes change flags that rows do not record, and they have no operands to skip.
        case 6: case 7: break;
        case 8:
          if (h.line_range == 0) return fail();
          // Advances the address as special opcode 255 would, without adding a row or changing the
          // line. With opcode_base 13 and line_range 14 that is 242 / 14 = 17 operations.
          advance((255u - h.opcode_base) / h.line_range);
          break;
        case 9:
          if (fits(cursor, end, 2)) {
            // This operand is a plain byte count and is not scaled by min_length.
            address += dwarf_read_fixed(unit->file, 2, &cursor, end);
          } else {
            cursor = end;
          }
          op_index = 0;
          break;
        default:
          // Standard opcodes not handled above are skipped by the operand count in the header.
          // Since op is below opcode_base here, op - 1 stays within the lengths.
          for (unsigned i = 0; h.opcode_lengths != nullptr && i < h.opcode_lengths[op - 1]; ++i) read_uleb(&cursor, end);
          break;
      }
    }
    // Also reached when the data ends without an end opcode. The rows are then kept, but no range
    // has been added to the unit for them.
    if (!finish_sequence(t, &rows)) return false;
  }
  return true;
}

}  // namespace

// Builds the full path of a file number in the pool. Version 5 counts files from 0 and earlier
// versions from 1. A bad number or missing name gives "<unknown>"; null means that the pool had no
// memory.
const char* dwarf_line_file_name(const dwarf_line_table* t, uint64_t number) {
  uint64_t index;
  if (t->zero_based) {
    if (number >= t->file_count) {
      kov_report_error("DWARF error: mangled line number section (bad file number)");
      return pool_copy(t->file, "<unknown>");
    }
    index = number;
  } else {
    if (number == 0 || number > t->file_count) {
      // Number 0 in the older tables means "no file" and is not reported as damage.
      if (number != 0) kov_report_error("DWARF error: mangled line number section (bad file number)");
      return pool_copy(t->file, "<unknown>");
    }
    index = number - 1;
  }
  const dwarf_line_file& f = t->files[index];
  if (f.name == nullptr) return pool_copy(t->file, "<unknown>");
  if (is_absolute(f.name)) return pool_copy(t->file, f.name);
  const char* dir = nullptr;
  if (t->dirs != nullptr) {
    if (t->zero_based && f.dir < t->dir_count) dir = t->dirs[f.dir];
    // In the older tables directory 0 means the compilation directory, so dir stays null and
    // parts[0] supplies the path.
    if (!t->zero_based && f.dir >= 1 && f.dir <= t->dir_count) dir = t->dirs[f.dir - 1];
  }
  const char* parts[3] = {nullptr, nullptr, f.name};
  if (dir == nullptr || !is_absolute(dir)) parts[0] = t->comp_dir;
  parts[1] = dir;
  // Counts one separator per part plus the terminator, one byte more than is used. "/src", "lib"
  // and "a.c" reserve 14 bytes for the 13 of "/src/lib/a.c" and its zero.
  size_t length = 1;
  for (const char* p : parts)
    if (p != nullptr) length += std::strlen(p) + 1;
  auto* out = static_cast<char*>(kov_pool_alloc(t->file, length));
  if (out == nullptr) return nullptr;
  out[0] = 0;
  size_t at = 0;
  for (const char* p : parts) {
    if (p == nullptr) continue;
    if (at != 0) out[at++] = '/';
    size_t n = std::strlen(p);
    std::memcpy(out + at, p, n);
    at += n;
  }
  out[at] = 0;
  return out;
}

// Only forgets the arrays; their memory belongs to the file's pool and is not released here.
void dwarf_line_table_free(dwarf_line_table* t) {
  t->dirs = nullptr;
  t->files = nullptr;
  t->sequences = nullptr;
  t->dir_count = t->file_count = t->sequence_count = 0;
}

dwarf_line_table* dwarf_decode_line_program(dwarf_comp_unit* unit) {
  dwarf_debug_file* d = unit->debug_file;
  // Units whose program lies at offset 0 share one decoded table.
  if (unit->line_offset == 0 && d->shared_line_table != nullptr) return d->shared_line_table;
  if (!dwarf_read_section(d->file, unit->state->section_names[DWARF_ROW_LINE], d->symbols, unit->line_offset, &d->line))
    return nullptr;
  if (d->line.size < 16) {
    kov_report_error("DWARF error: line info section is too small (%lld)", static_cast<long long>(d->line.size));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  kov_file* file = d->file;
  const uint8_t* section_end = d->line.data + d->line.size;
  const uint8_t* cursor = d->line.data + unit->line_offset;
  line_header h;
  uint64_t length = dwarf_read_fixed(file, 4, &cursor, section_end);
  // This value announces the 64-bit format: the real length follows in 8 bytes, and offsets in the
  // header are 8 bytes wide too.
  if (length == 0xffffffffu) {
    length = dwarf_read_fixed(file, 8, &cursor, section_end);
    h.offset_size = 8;
  } else if (length == 0 && unit->address_size == 8) {
    // A zero first word in a unit with 8-byte addresses is taken as the upper half of an 8-byte
    // length, so the next word holds the length itself.
    length = dwarf_read_fixed(file, 4, &cursor, section_end);
    h.offset_size = 8;
  }
  uint64_t remaining = static_cast<uint64_t>(section_end - cursor);
  if (length > remaining) {
    kov_report_error("DWARF error: line info data is bigger (%#llx) than the space remaining in the section (%#lx)",
                     static_cast<unsigned long long>(length), static_cast<unsigned long>(remaining));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  // From here on reads are bounded by this program and not by the whole section.
  const uint8_t* end = cursor + length;
  h.version = static_cast<unsigned>(dwarf_read_fixed(file, 2, &cursor, end));
  if (h.version < 2 || h.version > 5) {
    kov_report_error("DWARF error: unhandled .debug_line version %d", static_cast<int>(h.version));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  // The one-byte fields around the header length: five in versions 2 and 3, a sixth for max_ops in
  // version 4, and two more for the address and segment sizes in version 5.
  unsigned room = h.version == 5 ? 8 : h.version == 4 ? 6 : 5;
  if (!fits(cursor, end, h.offset_size + room + 1)) {
    kov_report_error("DWARF error: ran out of room reading prologue");
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  if (h.version == 5) {
    read_u8(&cursor, end);
    unsigned segment = read_u8(&cursor, end);
    if (segment != 0) {
      kov_report_error("DWARF error: line info unsupported segment selector size %u", segment);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return nullptr;
    }
  }
  // The header length is read only to step over it; the program is taken to begin where the file
  // table ends.
  dwarf_read_fixed(file, h.offset_size, &cursor, end);
  h.min_length = read_u8(&cursor, end);
  if (h.version >= 4) {
    h.max_ops = cursor < end ? read_u8(&cursor, end) : 0;
    if (h.max_ops == 0) {
      kov_report_error("DWARF error: invalid maximum operations per instruction");
      kov_set_error(KOV_ERR_BAD_VALUE);
      return nullptr;
    }
  }
  read_u8(&cursor, end);
  h.line_base = static_cast<int8_t>(read_u8(&cursor, end));
  h.line_range = read_u8(&cursor, end);
  h.opcode_base = read_u8(&cursor, end);
  if (h.opcode_base > 0) {
    if (!fits(cursor, end, h.opcode_base) ) {
      kov_report_error("DWARF error: ran out of room reading opcodes");
      kov_set_error(KOV_ERR_BAD_VALUE);
      return nullptr;
    }
    h.opcode_lengths = cursor;
    // The base counts from 1, so opcode_base 13 means 12 lengths.
    cursor += h.opcode_base - 1;
  }
  // Must be zeroed, because grow relies on the counts and capacities starting at 0.
  auto* t = static_cast<dwarf_line_table*>(kov_pool_zalloc(file, sizeof(dwarf_line_table)));
  if (t == nullptr) return nullptr;
  t->file = file;
  t->comp_dir = unit->comp_dir;
  t->zero_based = h.version == 5;
  bool ok;
  if (h.version == 5) {
    ok = read_entry_formats(unit, &cursor, end, t, false) && read_entry_formats(unit, &cursor, end, t, true);
  } else {
    ok = true;
    while (ok && cursor < end) {
      const char* dir = read_cstring(&cursor, end);
      // An empty string closes the list, and so does one that runs off the end of the data.
      if (dir == nullptr || dir[0] == 0) break;
      ok = add_dir(t, dir);
    }
    while (ok && cursor < end) {
      const char* name = read_cstring(&cursor, end);
      if (name == nullptr || name[0] == 0) break;
      uint64_t dir = read_uleb(&cursor, end), time = read_uleb(&cursor, end), size = read_uleb(&cursor, end);
      ok = add_file(t, name, dir, time, size);
    }
  }
  if (ok) ok = run_program(unit, t, h, cursor, end);
  if (!ok) {
    dwarf_line_table_free(t);
    return nullptr;
  }
  sort_sequences(t);
  // Stored only after sorting, so that a unit which picks up the shared table can search it at
  // once.
  if (unit->line_offset == 0) d->shared_line_table = t;
  return t;
}

// Returns the width of the sequence that holds the address, or 0 when no row answers.
// find_nearest_line compares these widths over several units to prefer the tightest. On 0 the file
// name is null, while line and discriminator are left untouched.
uint64_t dwarf_line_table_lookup(dwarf_line_table* t, uint64_t address, const char** file_name, unsigned* line,
                                 unsigned* discriminator) {
  *file_name = nullptr;
  const dwarf_line_sequence* begin = t->sequences;
  const dwarf_line_sequence* end = t->sequences + t->sequence_count;
  const dwarf_line_sequence* s =
      std::upper_bound(begin, end, address, [](uint64_t a, const dwarf_line_sequence& q) { return a < q.low; });
  if (s == begin) return 0;
  // The search found the first sequence starting above the address, so the one before it is the
  // only candidate.
  --s;
  if (!(s->low <= address && address < s->high)) return 0;
  const dwarf_line_row* rows = s->rows;
  const dwarf_line_row* row_end = rows + s->row_count;
  const dwarf_line_row* r =
      std::upper_bound(rows, row_end, address, [](uint64_t a, const dwarf_line_row& q) { return a < q.address; });
  if (r == rows) return 0;
  --r;
  // A row covers addresses up to the next row, so an end row or a last row with no successor
  // describes no code.
  if (r->end_sequence != 0 || r == row_end - 1) return 0;
  *file_name = r->file_name;
  *line = r->line;
  if (discriminator != nullptr) *discriminator = r->discriminator;
  return s->high - s->low;
}

bool dwarf_unit_decode(dwarf_comp_unit* unit) {
  // Failure is remembered and tested before the table, because a unit whose symbol scan failed
  // still has its line_table set.
  if (unit->error != 0) return false;
  if (unit->line_table != nullptr) return true;
  if (unit->has_line_program == 0) {
    unit->error = 1;
    return false;
  }
  unit->line_table = dwarf_decode_line_program(unit);
  dwarf_note_unit_ranges(unit);  // every line sequence added its addresses to the unit's ranges
  if (unit->line_table == nullptr) {
    unit->error = 1;
    return false;
  }
  // The scan is skipped for a unit with no entries below its own. A failed scan fails the whole
  // unit, even though its lines were decoded.
  if (unit->first_child < unit->unit_end && !scan_unit_for_symbols(unit)) {
    unit->error = 1;
    return false;
  }
  return true;
}
