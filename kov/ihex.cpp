// The "ihex" target: Intel hex records read into one section per run of contiguous data, and written from sections.
#include "kov/simple-formats.h"

#include "support/strings.h"

#include <cstring>
#include <vector>

namespace {

// Record types.
constexpr unsigned IHEX_DATA = 0;
constexpr unsigned IHEX_END = 1;
constexpr unsigned IHEX_SEGMENT_BASE = 2;
constexpr unsigned IHEX_SEGMENT_START = 3;
constexpr unsigned IHEX_LINEAR_BASE = 4;
constexpr unsigned IHEX_LINEAR_START = 5;

constexpr kov_section_flags SECTION_FLAGS = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS;
constexpr unsigned HEADER_CHARS = 8;     // count, address and type behind the ':'
constexpr unsigned MAX_RECORD_DATA = 16;  // data bytes per written record

// The per-file data: chunks written to an output file, in address order.
struct ihex_file_data {
  kov_chunk_list chunks;
};

ihex_file_data* data_of(kov_file* file) { return static_cast<ihex_file_data*>(file->format_data); }

void ihex_report_bad_character(kov_file* file, unsigned line, int c) {
  kov_report_error("%pB:%d: unexpected character `%s' in Intel Hex file", file, line, kov_show_character(c).text);
  kov_set_error(KOV_ERR_BAD_VALUE);
}

// The header of a record behind its ':': count, 16-bit address and type.
struct record_header {
  unsigned count;
  unsigned address;
  unsigned type;
};

record_header decode_header(const char* text) {
  return {static_cast<unsigned>(kov_hex_pair(text)),
          static_cast<unsigned>(kov_hex_pair(text + 2)) << 8 | static_cast<unsigned>(kov_hex_pair(text + 4)),
          static_cast<unsigned>(kov_hex_pair(text + 6))};
}

// Reads count hex characters of a record; each must be a hex digit on the record's own line, so that a count
// that runs past the line is reported where it breaks. False on a short read or a bad character.
bool read_hex_chars(kov_file* file, kov_char_reader& in, char* out, uint64_t count, unsigned line) {
  for (uint64_t i = 0; i < count; ++i) {
    int c = in.next();
    if (c < 0) return false;
    if (hex_digit_values[static_cast<unsigned>(c)] == HEX_VALUE_BAD) {
      ihex_report_bad_character(file, line, c);
      return false;
    }
    out[i] = static_cast<char>(c);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Scanning a file into sections

// The state of a scan: where data records land and where the program starts.
struct scan_state {
  kov_file* file;
  unsigned line = 1;
  uint64_t start = 0;
  uint64_t segment_base = 0;
  uint64_t extended_base = 0;
  kov_section* current = nullptr;
};

bool bad_length(scan_state& s, const char* what) {
  kov_report_error(what, s.file, s.line);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Contiguous data records make one section; a gap, or any other record between them, starts the next.
bool apply_data(scan_state& s, const record_header& h, uint64_t record_position) {
  uint64_t address = s.extended_base + s.segment_base + h.address;
  if (s.current != nullptr && s.current->vma + s.current->size == address) {
    s.current->size += h.count;
    return true;
  }
  if (h.count == 0) return true;
  kov_section* section = kov_add_numbered_section(s.file, SECTION_FLAGS);
  if (section == nullptr) return false;
  section->vma = section->lma = address;
  section->size = h.count;
  section->file_pos = static_cast<int64_t>(record_position);
  s.current = section;
  return true;
}

// Applies one record other than the end record; false (reported) on a malformed one.
bool apply_record(scan_state& s, const record_header& h, const uint8_t* data, uint64_t record_position) {
  auto word = [&](unsigned i) { return uint64_t{data[i]} << 8 | data[i + 1]; };
  switch (h.type) {
    case IHEX_DATA:
      return apply_data(s, h, record_position);
    case IHEX_SEGMENT_BASE:
      if (h.count != 2) return bad_length(s, "%pB:%u: bad extended address record length in Intel Hex file");
      s.segment_base = word(0) << 4;
      break;
    case IHEX_SEGMENT_START:
      if (h.count != 4) return bad_length(s, "%pB:%u: bad extended start address length in Intel Hex file");
      s.start += (word(0) << 4) + word(2);
      break;
    case IHEX_LINEAR_BASE:
      if (h.count != 2) return bad_length(s, "%pB:%u: bad extended linear address record length in Intel Hex file");
      s.extended_base = word(0) << 16;
      break;
    case IHEX_LINEAR_START:
      if (h.count == 2) s.start += word(0) << 16;
      else if (h.count == 4) s.start = word(0) << 16 | word(2);
      else return bad_length(s, "%pB:%u: bad extended linear start address length in Intel Hex file");
      break;
    default:
      kov_report_error("%pB:%u: unrecognized ihex type %u in Intel Hex file", s.file, s.line, h.type);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
  }
  s.current = nullptr;
  return true;
}

bool verify_checksum(scan_state& s, const record_header& h, const uint8_t* data) {
  unsigned sum = h.count + (h.address >> 8) + (h.address & 0xff) + h.type;
  for (unsigned i = 0; i < h.count; ++i) sum += data[i];
  unsigned expected = (0x100 - (sum & 0xff)) & 0xff;
  unsigned found = data[h.count];
  if (expected == found) return true;
  kov_report_error("%pB:%u: bad checksum in Intel Hex file (expected %u, found %u)", s.file, s.line, expected, found);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

bool ihex_scan(kov_file* file) {
  scan_state s{file};
  kov_char_reader in(file);
  if (!in.seek(0)) return false;
  std::vector<char> text;
  std::vector<uint8_t> data;
  for (;;) {
    int c = in.next();
    if (c == kov_char_reader::END) break;
    if (c == kov_char_reader::FAILED) return false;
    if (c == '\r') continue;
    if (c == '\n') {
      ++s.line;
      continue;
    }
    if (c != ':') {
      ihex_report_bad_character(file, s.line, c);
      return false;
    }
    uint64_t record_position = in.position() - 1;
    char head[HEADER_CHARS];
    if (!read_hex_chars(file, in, head, HEADER_CHARS, s.line)) return false;
    record_header h = decode_header(head);
    // The data bytes and the checksum byte.
    text.resize(2 * (h.count + 1));
    if (!read_hex_chars(file, in, text.data(), text.size(), s.line)) return false;
    data.resize(h.count + 1);
    for (unsigned i = 0; i <= h.count; ++i) data[i] = static_cast<uint8_t>(kov_hex_pair(&text[2 * i]));
    if (!verify_checksum(s, h, data.data())) return false;
    if (h.type == IHEX_END) {
      if (s.start == 0) s.start = h.address;
      break;
    }
    if (!apply_record(s, h, data.data(), record_position)) return false;
  }
  file->start_address = s.start;
  return true;
}

kov_probe_cleanup_fn ihex_probe_object(kov_file* file) {
  hex_digits_init();
  if (kov_io_seek(file, 0, SEEK_SET) != 0) return nullptr;
  // The first record decides before anything is allocated: most files probed are not Intel hex.
  char head[1 + HEADER_CHARS];
  kov_set_error(KOV_ERR_NONE);
  if (kov_io_read(head, sizeof head, file) != static_cast<int64_t>(sizeof head)) {
    if (kov_last_error() == KOV_ERR_TRUNCATED || kov_last_error() == KOV_ERR_NONE) kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  bool looks_like_record = head[0] == ':';
  for (unsigned i = 1; i <= HEADER_CHARS; ++i)
    if (hex_digit_values[static_cast<unsigned char>(head[i])] == HEX_VALUE_BAD) looks_like_record = false;
  if (!looks_like_record || kov_hex_pair(head + 7) > static_cast<int>(IHEX_LINEAR_START)) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  void* previous = file->format_data;
  auto* data = static_cast<ihex_file_data*>(kov_pool_zalloc(file, sizeof(ihex_file_data)));
  if (data == nullptr) return nullptr;
  file->format_data = data;
  if (!ihex_scan(file)) {
    kov_pool_release_to(file, data);
    file->format_data = previous;
    return nullptr;
  }
  return kov_no_cleanup;
}

// ---------------------------------------------------------------------------------------------------------------
// Reading a section

// Decodes the section's records into a buffer of the section's size. The scan fixed the size; a file that no
// longer matches it (changed behind the library's back) fails instead of writing past the buffer.
bool decode_section(kov_file* file, kov_section* section, uint8_t* out) {
  kov_char_reader in(file);
  if (section->file_pos < 0 || !in.seek(static_cast<uint64_t>(section->file_pos))) return false;
  uint64_t decoded = 0;
  char text[2 * 255];
  while (decoded < section->size) {
    int c = in.next();
    if (c == kov_char_reader::FAILED) return false;
    if (c == kov_char_reader::END) {
      kov_report_error("%pB: bad section length in ihex_read_section", file);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (c == '\r' || c == '\n') continue;
    char head[HEADER_CHARS];
    // A file cut short inside a header is the truncated file the reader has already said it is.
    if (c == ':' && !in.read(head, HEADER_CHARS)) return false;
    if (c != ':' || kov_hex_pair(head) < 0 || kov_hex_pair(head + 6) < 0) {
      kov_assertion_failed(__FILE__, __LINE__);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    record_header h = decode_header(head);
    if (h.type != IHEX_DATA) {
      kov_report_error("%pB: internal error in ihex_read_section", file);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (h.count > section->size - decoded) {
      kov_report_error("%pB: bad section length in ihex_read_section", file);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (!in.read(text, 2 * h.count)) return false;
    for (unsigned i = 0; i < h.count; ++i) {
      int byte = kov_hex_pair(text + 2 * i);
      if (byte < 0) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      out[decoded++] = static_cast<uint8_t>(byte);
    }
    if (decoded < section->size && !in.read(text, 2)) return false;
  }
  return true;
}

bool ihex_read_section(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count) {
  return kov_read_decoded_section(file, section, buffer, offset, count, decode_section);
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

bool ihex_start_object(kov_file* file) {
  hex_digits_init();
  auto* data = static_cast<ihex_file_data*>(kov_pool_zalloc(file, sizeof(ihex_file_data)));
  if (data == nullptr) return false;
  file->format_data = data;
  return true;
}

bool ihex_write_section_contents(kov_file* file, kov_section* section, const void* bytes, uint64_t offset,
                                 uint64_t count) {
  if (count == 0 || !kov_is_loadable(section)) return true;
  return kov_chunk_list_add(file, &data_of(file)->chunks, section->lma + offset, bytes, count);
}

bool ihex_emit_record(kov_file* file, unsigned count, unsigned address, unsigned type, const uint8_t* data) {
  char line[2 * 255 + 13];
  char* p = line;
  *p++ = ':';
  unsigned sum = count + (address >> 8 & 0xff) + (address & 0xff) + type;
  p = kov_put_hex_byte(p, count);
  p = kov_put_hex_byte(p, address >> 8 & 0xff);
  p = kov_put_hex_byte(p, address & 0xff);
  p = kov_put_hex_byte(p, type);
  for (unsigned i = 0; i < count; ++i) {
    p = kov_put_hex_byte(p, data[i]);
    sum += data[i];
  }
  p = kov_put_hex_byte(p, (0x100 - (sum & 0xff)) & 0xff);
  *p++ = '\r';
  *p++ = '\n';
  uint64_t length = static_cast<uint64_t>(p - line);
  return kov_io_write(line, length, file) == static_cast<int64_t>(length);
}

// The bases of the writer: a record's 16-bit address is relative to their sum.
struct write_bases {
  uint64_t segment = 0;
  uint64_t extended = 0;
};

// Emits the base records that make the address reachable by a 16-bit record address.
bool reach_address(kov_file* file, write_bases& b, uint64_t address) {
  if (address >= b.segment && address - b.segment >= b.extended && address - b.segment - b.extended <= 0xffff)
    return true;
  if (b.extended == 0 && address <= 0xfffff) {
    b.segment = address & 0xf0000;
    const uint8_t bytes[2] = {static_cast<uint8_t>(b.segment >> 12), 0};
    return ihex_emit_record(file, 2, 0, IHEX_SEGMENT_BASE, bytes);
  }
  if (b.segment != 0) {
    const uint8_t zero[2] = {0, 0};
    if (!ihex_emit_record(file, 2, 0, IHEX_SEGMENT_BASE, zero)) return false;
    b.segment = 0;
  }
  b.extended = address & 0xffff0000;
  if (address > b.extended + 0xffff) {
    kov_report_error("%pB: address %#llx out of range for Intel Hex file", file, static_cast<unsigned long long>(address));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  const uint8_t bytes[2] = {static_cast<uint8_t>(b.extended >> 24), static_cast<uint8_t>(b.extended >> 16)};
  return ihex_emit_record(file, 2, 0, IHEX_LINEAR_BASE, bytes);
}

bool write_chunk(kov_file* file, write_bases& b, const ihex_data_chunk* chunk) {
  uint64_t address = chunk->address;
  // Addresses are 32 bits wide; a sign-extended 32-bit address is taken as its low half.
  if (address >= 0x100000000ull && address < 0xffffffff80000000ull) {
    kov_report_error("%pB 64-bit address %#llx out of range for Intel Hex file", file,
                     static_cast<unsigned long long>(address));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  address &= 0xffffffff;
  const uint8_t* p = chunk->data;
  uint64_t remaining = chunk->size;
  while (remaining > 0) {
    uint64_t n = remaining < MAX_RECORD_DATA ? remaining : MAX_RECORD_DATA;
    if (!reach_address(file, b, address)) return false;
    uint64_t record_address = address - (b.extended + b.segment);
    // Records never cross a 64 KB boundary.
    if (record_address + n > 0x10000) n = 0x10000 - record_address;
    if (!ihex_emit_record(file, static_cast<unsigned>(n), static_cast<unsigned>(record_address), IHEX_DATA, p))
      return false;
    address += n;
    p += n;
    remaining -= n;
  }
  return true;
}

bool write_start_address(kov_file* file) {
  uint64_t start = file->start_address;
  if (start == 0) return true;
  if (start <= 0xfffff) {
    const uint8_t bytes[4] = {static_cast<uint8_t>((start >> 12) & 0xf0), 0, static_cast<uint8_t>(start >> 8),
                              static_cast<uint8_t>(start)};
    return ihex_emit_record(file, 4, 0, IHEX_SEGMENT_START, bytes);
  }
  const uint8_t bytes[4] = {static_cast<uint8_t>(start >> 24), static_cast<uint8_t>(start >> 16),
                            static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start)};
  return ihex_emit_record(file, 4, 0, IHEX_LINEAR_START, bytes);
}

bool ihex_write_object(kov_file* file) {
  write_bases bases;
  for (const ihex_data_chunk* chunk = data_of(file)->chunks.head; chunk != nullptr; chunk = chunk->next)
    if (!write_chunk(file, bases, chunk)) return false;
  return write_start_address(file) && ihex_emit_record(file, 0, 0, IHEX_END, nullptr);
}

constexpr kov_target_vector ihex_vector() {
  kov_target_vector v = kov_simple_format_vector("ihex", KOV_FLAVOUR_IHEX, 0, SECTION_FLAGS, true);
  v.probe_object = ihex_probe_object;
  v.start_object = ihex_start_object;
  v.finish_object = ihex_write_object;
  v.read_section_contents = ihex_read_section;
  v.choose_arch_mach = kov_arch_set_or_unknown;
  v.write_section_contents = ihex_write_section_contents;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_ihex = ihex_vector();
