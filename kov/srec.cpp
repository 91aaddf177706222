// The "srec" and "symbolsrec" targets: Motorola S-records with an optional block of symbol definitions.
#include "kov/simple-formats.h"

#include "support/strings.h"

#include <cstring>
#include <string>
#include <vector>

// Reads files of hex records that start with S into numbered sections and symbols, and writes
// sections back as such records. A probe checks the first bytes, then the scan notes each
// section's address, size and the position of its first record; the data bytes are decoded when
// contents are first requested. Writing collects the contents in an address-sorted chunk list, and
// the finish step turns that list into records. The srec_file_data on the file connects these
// steps, so srec_start_object has to run before them.
unsigned srec_max_data_bytes = 16;
bool srec_force_s3 = false;

namespace {

constexpr kov_section_flags SECTION_FLAGS = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS;
constexpr unsigned MAX_HEADER_NAME = 40;

// One symbol definition of a symbol block.
struct srec_symbol {
  srec_symbol* next;
  const char* name;
  uint64_t value;
};

// The per-file data of both vectors.
struct srec_file_data {
  kov_chunk_list chunks;
  // Starts at 1 in srec_start_object and also selects the termination record, 10 minus this value.
  unsigned type;  // data record type written: 1, 2 or 3; it never goes down
  srec_symbol* symbols;
  // Lets add_symbol append without a walk, so symbols keep the order they have in the file.
  srec_symbol* last_symbol;
  // Built by the first srec_read_symbols call and reused by later ones.
  kov_symbol* symbol_table;
};

srec_file_data* data_of(kov_file* file) { return static_cast<srec_file_data*>(file->format_data); }

// Address bytes of each record type; 0 for the types that carry none.
unsigned address_bytes(char type) {
  switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
  }
}

// The smallest count of each type: its address and the checksum.
unsigned minimum_count(char type) {
  switch (type) {
    case '2': case '8': return 4;
    case '3': case '7': return 5;
    default: return 3;
  }
}

bool is_data_type(char type) { return type == '1' || type == '2' || type == '3'; }
bool is_termination_type(char type) { return type == '7' || type == '8' || type == '9'; }

// An end of input is reported as truncation (unless the read failed otherwise); any other character by name.
void srec_report_bad_character(kov_file* file, unsigned line, int c) {
  if (c < 0) {
    if (kov_last_error() == KOV_ERR_NONE || kov_last_error() == KOV_ERR_TRUNCATED) kov_set_error(KOV_ERR_TRUNCATED);
    return;
  }
  kov_report_error("%pB:%d: unexpected character `%s' in S-record file", file, line, kov_show_character(c).text);
  kov_set_error(KOV_ERR_BAD_VALUE);
}

// A record's fields, decoded from its hex characters.
struct srec_record {
  char type;
  unsigned count;
  std::vector<uint8_t> bytes;  // address, data and checksum
  uint64_t address() const {
    uint64_t a = 0;
    // The address is big-endian: the bytes 01 and 20 give 0x120.
    for (unsigned i = 0; i < address_bytes(type); ++i) a = a << 8 | bytes[i];
    return a;
  }
  const uint8_t* data() const { return bytes.data() + address_bytes(type); }
  // The count covers address, data and checksum. A type 1 record with count 0x13, which is 19,
  // therefore holds 19 - 2 - 1 = 16 data bytes.
  uint64_t data_length() const { return count - address_bytes(type) - 1; }
  bool checksum_matches() const {
    // The checksum is the complement of the low byte of the sum over count, address and data. For
    // count 3 and a zero address the sum is 3, so the last byte must be 0xFC.
    unsigned sum = count;
    for (unsigned i = 0; i + 1 < count; ++i) sum += bytes[i];
    return (~sum & 0xff) == bytes[count - 1];
  }
};

// Reads a record behind its 'S': the type, the count and the count's bytes. Every field is checked before it is
// used, and every character must be a hex digit, so that a record never runs on into the next line.
bool read_record(kov_file* file, kov_char_reader& in, unsigned line, srec_record& r) {
  // Holds the type and the two count digits. The type is not judged here; callers decide what to
  // do with it.
  char head[3];
  for (char& h : head) {
    int c = in.next();
    if (c < 0) {
      srec_report_bad_character(file, line, c);
      return false;
    }
    h = static_cast<char>(c);
  }
  r.type = head[0];
  // Checked separately so that a message can name the offending character, which the -1 from
  // kov_hex_pair would not tell.
  for (unsigned i = 1; i < 3; ++i)
    if (hex_digit_values[static_cast<unsigned char>(head[i])] == HEX_VALUE_BAD) {
      srec_report_bad_character(file, line, static_cast<unsigned char>(head[i]));
      return false;
    }
  r.count = static_cast<unsigned>(kov_hex_pair(head + 1));
  if (r.count < minimum_count(r.type)) {
    kov_report_error("%pB:%d: byte count %d too small", file, line, r.count);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  r.bytes.resize(r.count);
  for (unsigned i = 0; i < r.count; ++i) {
    char pair[2];
    for (char& p : pair) {
      int c = in.next();
      // The negative test must come first because c then serves as a table index. A line that ends
      // too early is caught here as well, since its CR or LF is no hex digit.
      if (c < 0 || hex_digit_values[static_cast<unsigned>(c)] == HEX_VALUE_BAD) {
        srec_report_bad_character(file, line, c);
        return false;
      }
      p = static_cast<char>(c);
    }
    r.bytes[i] = static_cast<uint8_t>(kov_hex_pair(pair));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Scanning a file

struct scan_state {
  kov_file* file;
  srec_file_data* data;
  unsigned line = 1;
  kov_section* current = nullptr;
};

bool add_symbol(scan_state& s, const std::string& name, uint64_t value) {
  auto* symbol = static_cast<srec_symbol*>(kov_pool_alloc(s.file, sizeof(srec_symbol)));
  // The name is copied to the pool because the string it comes from is gone once the line has been
  // read.
  auto* copy = static_cast<char*>(kov_pool_alloc(s.file, name.size() + 1));
  if (symbol == nullptr || copy == nullptr) return false;
  std::memcpy(copy, name.c_str(), name.size() + 1);
  *symbol = {nullptr, copy, value};
  if (s.data->last_symbol != nullptr) s.data->last_symbol->next = symbol;
  else s.data->symbols = symbol;
  s.data->last_symbol = symbol;
  // srec_symtab_bound sizes the caller's array from this count, so it has to grow with the list.
  ++s.file->symbol_count;
  return true;
}

// Always answers false, so callers can return its result directly. After a read failure, the error
// code already set is left alone.
bool truncated(int c) {
  if (c == kov_char_reader::END) kov_set_error(KOV_ERR_TRUNCATED);
  return false;
}

// One line of symbol definitions: "name [$]hexvalue" items separated by blanks, ending in CR or LF.
bool read_symbol_line(scan_state& s, kov_char_reader& in) {
  // The blank that opened the line was consumed by srec_read_all, so reading starts right behind
  // it.
  int c = in.next();
  for (;;) {
    while (c == ' ' || c == '\t') c = in.next();
    if (c < 0) return truncated(c);
    if (c == '\n' || c == '\r') break;
    std::string name;
    while (c >= 0 && !char_is_space(c)) {
      name += static_cast<char>(c);
      c = in.next();
    }
    if (c < 0) return truncated(c);
    while (c == ' ' || c == '\t') c = in.next();
    // The dollar sign before the value is optional, so "main $1210" and "main 1210" define the
    // same symbol.
    if (c == '$') c = in.next();
    uint64_t value = 0;
    while (c >= 0 && hex_digit_values[static_cast<unsigned>(c)] != HEX_VALUE_BAD) {
      // Each digit shifts the value by four bits: 1, 2, 1, 0 build up 0x1210. Beyond 16 digits the
      // highest bits drop out.
      value = value << 4 | hex_digit_values[static_cast<unsigned>(c)];
      c = in.next();
    }
    if (c < 0) return truncated(c);
    if (!add_symbol(s, name, value)) return false;
    // A blank behind the value means that another item may follow; any other character is judged
    // below as the end of the line.
    if (c != ' ' && c != '\t') break;
  }
  if (c == '\n') {
    ++s.line;
    return true;
  }
  // The line is not counted at a CR. The LF that usually follows is counted by the loop in
  // srec_read_all.
  if (c == '\r') return true;
  srec_report_bad_character(s.file, s.line, c);
  return false;
}

bool bad_checksum(scan_state& s) {
  kov_report_error("%pB:%d: bad checksum in S-record file", s.file, s.line);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

bool apply_data(scan_state& s, const srec_record& r, uint64_t record_position) {
  uint64_t address = r.address();
  // A record that starts exactly where the current section ends extends it. After 16 bytes at
  // 0x100, a record at 0x110 brings the size to 32, while one at 0x120 opens a new section.
  if (s.current != nullptr && s.current->vma + s.current->size == address) {
    s.current->size += r.data_length();
  } else {
    kov_section* section = kov_add_numbered_section(s.file, SECTION_FLAGS);
    if (section == nullptr) return false;
    section->vma = section->lma = address;
    section->size = r.data_length();
    // Remembers where the section's first record begins, at its S, so that decode_section can
    // start there.
    section->file_pos = static_cast<int64_t>(record_position);
    s.current = section;
  }
  // The checksum is tested last, after the section has grown. A mismatch fails the whole scan, so
  // the enlarged size is not put to use.
  return r.checksum_matches() || bad_checksum(s);
}

bool srec_read_all(kov_file* file) {
  scan_state s{file, data_of(file)};
  kov_char_reader in(file);
  if (!in.seek(0)) return false;
  srec_record r;
  for (;;) {
    int c = in.next();
    // Running out of input between records is a normal end; no termination record is demanded.
    if (c == kov_char_reader::END) return true;
    if (c == kov_char_reader::FAILED) return false;
    // Symbol and comment lines end the current section. Its data records thus stay free of such
    // lines, which decode_section would reject. Line ends do not interrupt it, and S records are
    // judged by type below.
    if (c != 'S' && c != '\r' && c != '\n') s.current = nullptr;
    switch (c) {
      case '\n':
        ++s.line;
        break;
      case '\r':
        break;
      case '$':  // a comment or module line of a symbol block
        // Skips to the LF, which must be there: input that ends inside such a line fails as
        // truncated.
        do c = in.next();
        while (c >= 0 && c != '\n');
        if (c < 0) return truncated(c);
        ++s.line;
        break;
      case ' ':
        if (!read_symbol_line(s, in)) return false;
        break;
      case 'S': {
        // The S has been consumed already, so its own position is one back; for a record at the
        // very start of the file this gives 0.
        uint64_t record_position = in.position() - 1;
        if (!read_record(file, in, s.line, r)) return false;
        if (r.type == '0' || r.type == '5') {
          // Header and count records also close the current section, even if the next address
          // would continue it.
          s.current = nullptr;
        } else if (is_data_type(r.type)) {
          if (!apply_data(s, r, record_position)) return false;
        } else if (is_termination_type(r.type)) {
          file->start_address = r.address();
          // The scan stops at the termination record, and whatever follows it in the file is not
          // looked at.
          return r.checksum_matches() || bad_checksum(s);
        }
        break;
      }
      default:
        srec_report_bad_character(file, s.line, c);
        return false;
    }
  }
}

bool srec_start_object(kov_file* file) {
  // Set up here for the scan and decoding, which look digits up in the table. Record type 1 is the
  // shortest form and is raised by later writes as needed.
  hex_digits_init();
  auto* data = static_cast<srec_file_data*>(kov_pool_zalloc(file, sizeof(srec_file_data)));
  if (data == nullptr) return false;
  data->type = 1;
  file->format_data = data;
  return true;
}

// Both probes decide on the first bytes before anything is allocated.
kov_probe_cleanup_fn probe_with_signature(kov_file* file, bool symbol_block) {
  hex_digits_init();
  if (kov_io_seek(file, 0, SEEK_SET) != 0) return nullptr;
  char head[4];
  unsigned wanted = symbol_block ? 2 : 4;
  // Cleared so that a short read that set no error of its own can be told apart and reported as
  // truncation.
  kov_set_error(KOV_ERR_NONE);
  if (kov_io_read(head, wanted, file) != static_cast<int64_t>(wanted)) {
    if (kov_last_error() == KOV_ERR_NONE) kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  // The symbol form needs two dollar signs. The plain form needs an S and three hex digits: the
  // type and the count.
  bool matches = symbol_block ? head[0] == '$' && head[1] == '$'
                              : head[0] == 'S' && char_is_xdigit(head[1]) && char_is_xdigit(head[2]) &&
                                    char_is_xdigit(head[3]);
  if (!matches) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  void* previous = file->format_data;
  // The one-byte allocation marks a place in the pool. Releasing back to it on failure drops
  // everything the scan allocated after it.
  void* mark = kov_pool_alloc(file, 1);
  if (mark == nullptr) return nullptr;
  if (!srec_start_object(file) || !srec_read_all(file)) {
    kov_pool_release_to(file, mark);
    // The scan's data went with the pool memory, so the pointer must go back to what it was before
    // the probe.
    file->format_data = previous;
    return nullptr;
  }
  if (data_of(file)->symbols != nullptr) file->flags |= KOV_FILE_HAS_SYMS;
  return kov_no_cleanup;
}

kov_probe_cleanup_fn srec_probe_object(kov_file* file) { return probe_with_signature(file, false); }
kov_probe_cleanup_fn symbolsrec_probe_object(kov_file* file) { return probe_with_signature(file, true); }

// ---------------------------------------------------------------------------------------------------------------
// Reading sections and symbols

// Decodes the data records of a section into a buffer of its size. The scan fixed the size; records that no
// longer fit it (a file changed behind the library's back) fail instead of writing past the buffer.
bool decode_section(kov_file* file, kov_section* section, uint8_t* out) {
  kov_char_reader in(file);
  if (section->file_pos < 0 || !in.seek(static_cast<uint64_t>(section->file_pos))) return false;
  uint64_t decoded = 0;
  srec_record r;
  // Sections are runs of records with adjoining addresses, so the loop walks forward from the
  // first record until the size fixed by the scan is reached.
  while (decoded < section->size) {
    int c = in.next();
    if (c < 0) return false;
    if (c == '\r' || c == '\n') continue;
    if (c != 'S' || !read_record(file, in, 0, r) || !is_data_type(r.type) || r.address() != section->vma + decoded ||
        r.data_length() > section->size - decoded) {
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    std::memcpy(out + decoded, r.data(), r.data_length());
    decoded += r.data_length();
  }
  return true;
}

bool srec_read_section_contents(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count) {
  return kov_read_decoded_section(file, section, buffer, offset, count, decode_section);
}

// One pointer more than there are symbols, for the null that ends the list.
int64_t srec_symtab_bound(kov_file* file) { return (int64_t{file->symbol_count} + 1) * sizeof(kov_symbol*); }

// Fills the caller's array with pointers into a table kept on the pool, so repeated calls give the
// same symbol objects. Returns the number of symbols, or -1 when the table cannot be allocated.
int64_t srec_read_symbols(kov_file* file, kov_symbol** symbols) {
  srec_file_data* data = data_of(file);
  uint64_t count = 0;
  for (srec_symbol* s = data->symbols; s != nullptr; s = s->next) ++count;
  if (count != 0 && data->symbol_table == nullptr) {
    auto* table = static_cast<kov_symbol*>(kov_pool_alloc(file, count * sizeof(kov_symbol)));
    if (table == nullptr) return -1;
    kov_symbol* t = table;
    for (srec_symbol* s = data->symbols; s != nullptr; s = s->next)
      *t++ = {file, s->name, s->value, KOV_SYM_GLOBAL, &kov_absolute_section, {}};
    // Stored once every element is filled, so a failed allocation leaves it null and a later call
    // tries again.
    data->symbol_table = table;
  }
  for (uint64_t i = 0; i < count; ++i) symbols[i] = &data->symbol_table[i];
  symbols[count] = nullptr;
  return static_cast<int64_t>(count);
}

void srec_show_symbol(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how) {
  if (how == KOV_PRINT_SYMBOL_NAME) {
    std::fprintf(stream, "%s", symbol->name);
    return;
  }
  kov_print_symbol_value_flags(file, stream, symbol);
  std::fprintf(stream, " %-5s %s", symbol->section->name, symbol->name);
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

bool srec_write_section_contents(kov_file* file, kov_section* section, const void* bytes, uint64_t offset,
                                 uint64_t count) {
  // Sections that are not both allocated and loaded produce no records, yet the call succeeds so
  // that writing the file can go on.
  if (count == 0 || !kov_is_loadable(section)) return true;
  srec_file_data* data = data_of(file);
  uint64_t octets = kov_octets_per_unit(file, section);
  // The address of the last unit written, which decides the record type. With one octet per unit,
  // 0x20 bytes at 0xFFF0 end at 0x1000F, which needs more than two address bytes and so raises
  // type 1 to 2.
  uint64_t end = section->lma + (offset + count) / octets - 1;
  // The record type follows the highest address written and never goes back to a shorter one.
  if (srec_force_s3) data->type = 3;
  else if (end > 0xffffff) data->type = 3;
  else if (end > 0xffff && data->type <= 2) data->type = 2;
  return kov_chunk_list_add(file, &data->chunks, section->lma + offset / octets, bytes, count);
}

// Writes one whole record. The caller keeps the data short enough for the count to fit in a byte;
// equal data pointers, even two null ones, give a record without data.
bool srec_emit_record(kov_file* file, unsigned type, uint64_t address, const uint8_t* data, const uint8_t* data_end) {
  // Room for the S, the type and two count digits, then two digits for each of at most 255 counted
  // bytes, then CR and LF.
  char line[4 + 2 * 255 + 2];
  char digit = static_cast<char>('0' + type);
  unsigned a = address_bytes(digit);
  unsigned count = 1 + a + static_cast<unsigned>(data_end - data);
  char* p = line;
  *p++ = 'S';
  *p++ = digit;
  p = kov_put_hex_byte(p, count);
  unsigned sum = count;
  // Runs from the highest address byte down, which gives the big-endian order that
  // srec_record::address() reads back.
  for (unsigned i = a; i-- > 0;) {
    unsigned byte = static_cast<unsigned>(address >> (8 * i)) & 0xff;
    p = kov_put_hex_byte(p, byte);
    sum += byte;
  }
  for (const uint8_t* d = data; d < data_end; ++d) {
    p = kov_put_hex_byte(p, *d);
    sum += *d;
  }
  p = kov_put_hex_byte(p, ~sum & 0xff);
  *p++ = '\r';
  *p++ = '\n';
  uint64_t length = static_cast<uint64_t>(p - line);
  return kov_io_write(line, length, file) == static_cast<int64_t>(length);
}

bool write_text(kov_file* file, const std::string& text) {
  return kov_io_write(text.data(), text.size(), file) == static_cast<int64_t>(text.size());
}

// "$$ <file>", one "  <name> $<value>" line per symbol a loader could use, and a closing "$$ ".
bool write_symbol_block(kov_file* file) {
  // Starting with two dollar signs is what the symbolsrec probe looks for, and the scan skips the
  // line as a comment.
  std::string text = std::string("$$ ") + file->name + "\r\n";
  for (uint32_t i = 0; i < file->symbol_count; ++i) {
    const kov_symbol* s = file->output_symbols[i];
    // The null tests come before the value is computed, since that follows both pointers.
    if (kov_symbol_is_local_label(file, s) || (s->flags & KOV_SYM_DEBUGGING) != 0 || s->section == nullptr ||
        s->section->output_section == nullptr)
      continue;
    char value[24];
    // The written value is the final load address. A value of 0x10 in a section placed 0x200 into
    // an output section with lma 0x1000 is written as $1210.
    std::snprintf(value, sizeof value, "%llx",
                  static_cast<unsigned long long>(s->value + s->section->output_section->lma + s->section->output_offset));
    // The leading blanks make the scan treat the line as symbol definitions.
    text += std::string("  ") + s->name + " $" + value + "\r\n";
  }
  text += "$$ \r\n";
  return write_text(file, text);
}

bool srec_write_records(kov_file* file, bool with_symbols) {
  srec_file_data* data = data_of(file);
  // The symbol block has to come before the header record, both for the probe and because a scan
  // ends at the termination record.
  if (with_symbols && file->output_symbols != nullptr && !write_symbol_block(file)) return false;
  size_t name_length = std::strlen(file->name);
  auto* name = reinterpret_cast<const uint8_t*>(file->name);
  // The header record carries the file name at address 0, cut to 40 bytes, which makes its count
  // at most 43.
  if (!srec_emit_record(file, 0, 0, name, name + (name_length < MAX_HEADER_NAME ? name_length : MAX_HEADER_NAME)))
    return false;
  // A record's count (address, data and checksum) must fit in one byte.
  if (srec_max_data_bytes == 0) srec_max_data_bytes = 1;
  // Of the 255 countable bytes, one is the checksum and type + 1 are the address, leaving 253 -
  // type: 252, 251 or 250 for types 1, 2 and 3. The limited value is stored back in the global
  // setting.
  if (srec_max_data_bytes > 253 - data->type) srec_max_data_bytes = 253 - data->type;
  uint64_t octets = kov_octets_per_unit(file, nullptr);
  for (const ihex_data_chunk* chunk = data->chunks.head; chunk != nullptr; chunk = chunk->next) {
    for (uint64_t done = 0; done < chunk->size;) {
      // The last record of a chunk takes what is left: 40 bytes at 16 per record become 16, 16 and
      // 8. Chunks are not merged, so each starts a new record.
      uint64_t n = chunk->size - done < srec_max_data_bytes ? chunk->size - done : srec_max_data_bytes;
      // All data records use the one type that the highest address called for, even those at low
      // addresses.
      if (!srec_emit_record(file, data->type, chunk->address + done / octets, chunk->data + done,
                            chunk->data + done + n))
        return false;
      done += n;
    }
  }
  // Types 1, 2 and 3 end with 9, 8 and 7, whose addresses have the same width. The record carries
  // the start address and no data.
  return srec_emit_record(file, 10 - data->type, file->start_address, nullptr, nullptr);
}

constexpr kov_target_vector srec_family_vector(const char* name, kov_probe_cleanup_fn (*probe)(kov_file*),
                                               bool (*finish)(kov_file*)) {
  // The frame comes first because it fills slots such as start_object and finish_object with
  // defaults that the assignments below replace.
  kov_target_vector v = kov_simple_format_vector(name, KOV_FLAVOUR_SREC, 0x1bf, 0x177, true);
  v.probe_object = probe;
  v.start_object = srec_start_object;
  v.finish_object = finish;
  v.read_section_contents = srec_read_section_contents;
  v.symbol_table_bound = srec_symtab_bound;
  v.read_symbol_table = srec_read_symbols;
  v.print_symbol_info = srec_show_symbol;
  v.describe_symbol = kov_describe_symbol;
  v.choose_arch_mach = kov_arch_unknown_is_default;
  v.write_section_contents = srec_write_section_contents;
  return v;
}

}  // namespace

// Both vectors share every slot except the probe and the finish function, which decide whether a
// symbol block is expected and written.
const kov_target_vector kov_vec_srec =
    srec_family_vector("srec", srec_probe_object, [](kov_file* file) { return srec_write_records(file, false); });
const kov_target_vector kov_vec_symbolsrec = srec_family_vector("symbolsrec", symbolsrec_probe_object,
                                                                [](kov_file* file) { return srec_write_records(file, true); });
