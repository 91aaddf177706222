// The "tekhex" target: Tektronix extended hex records, with contents held sparse in 8 KB chunks of the address space.
#include "kov/simple-formats.h"

#include "support/strings.h"

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr kov_section_flags SECTION_FLAGS = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS;
constexpr unsigned CHUNK_BITS = 13;
constexpr uint64_t CHUNK_SIZE = uint64_t{1} << CHUNK_BITS;  // 8 KB of the address space
constexpr unsigned BLOCK_SIZE = 32;                          // bytes per used flag
constexpr unsigned BLOCKS = CHUNK_SIZE / BLOCK_SIZE;
constexpr unsigned MAX_BODY = 250;  // a record's length field counts up to 255 characters, 5 of them its head
constexpr unsigned MAX_NAME = 16;
constexpr const char TERMINATION_RECORD[] = "%0781010\n";

// Files can ask for far more memory than they hold: a data record at a new address costs a whole chunk, and a
// section record names any range. Both are bounded relative to the file's size (or a floor when it is unknown),
// well above what files written from real programs need.
constexpr uint64_t CHUNK_MEMORY_FLOOR = uint64_t{1} << 20;
constexpr uint64_t CHUNK_MEMORY_PER_FILE_BYTE = 64;
constexpr uint64_t SECTION_BYTES_FLOOR = uint64_t{1} << 26;
constexpr uint64_t SECTION_BYTES_PER_FILE_BYTE = 256;

struct tekhex_chunk {
  uint8_t bytes[CHUNK_SIZE];
  bool used[BLOCKS];
  uint64_t base;
  tekhex_chunk* next;
};

struct tekhex_symbol {
  kov_symbol symbol;
  tekhex_symbol* prev;
};

// The chunks are listed newest first (the order they are written out in) and found by base through an
// open-addressing table of their pointers, which grows on the pool.
struct tekhex_file_data {
  tekhex_symbol* symbols;
  tekhex_chunk* chunks;
  tekhex_chunk** slots;
  uint64_t slot_count;  // a power of two, or 0
  uint64_t chunk_count;
  uint64_t chunk_limit;    // chunks reading may create
  uint64_t section_bytes;  // bytes of the section ranges read so far
  uint64_t section_limit;
};

tekhex_file_data* data_of(kov_file* file) { return static_cast<tekhex_file_data*>(file->format_data); }

// Checksum values of the characters: digits, upper case, "$%._", lower case; 0 for anything else.
constexpr std::array<uint8_t, 256> checksum_values = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (unsigned c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  t['$'] = 36;
  t['%'] = 37;
  t['.'] = 38;
  t['_'] = 39;
  for (unsigned c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 40);
  return t;
}();

void tekhex_init_tables() { hex_digits_init(); }

bool is_hex(char c) { return hex_digit_values[static_cast<unsigned char>(c)] != HEX_VALUE_BAD; }
unsigned hex(char c) { return hex_digit_values[static_cast<unsigned char>(c)]; }

// ---------------------------------------------------------------------------------------------------------------
// Chunks

uint64_t slot_of(uint64_t base, uint64_t slot_count) { return ((base >> CHUNK_BITS) * 0x9e3779b97f4a7c15ull) & (slot_count - 1); }

bool grow_slots(kov_file* file, tekhex_file_data* d) {
  uint64_t count = d->slot_count == 0 ? 64 : d->slot_count * 2;
  auto* slots = static_cast<tekhex_chunk**>(kov_pool_zalloc(file, count * sizeof(tekhex_chunk*)));
  if (slots == nullptr) return false;
  for (tekhex_chunk* c = d->chunks; c != nullptr; c = c->next) {
    uint64_t i = slot_of(c->base, count);
    while (slots[i] != nullptr) i = (i + 1) & (count - 1);
    slots[i] = c;
  }
  d->slots = slots;
  d->slot_count = count;
  return true;
}

// The chunk that holds the address; with create, a new zero-filled one when there is none (null when the pool
// has no room, or when reading would take more chunk memory than the file's size allows).
tekhex_chunk* tekhex_chunk_for_address(kov_file* file, uint64_t address, bool create) {
  tekhex_file_data* d = data_of(file);
  uint64_t base = address & ~(CHUNK_SIZE - 1);
  if (d->slot_count != 0) {
    for (uint64_t i = slot_of(base, d->slot_count); d->slots[i] != nullptr; i = (i + 1) & (d->slot_count - 1))
      if (d->slots[i]->base == base) return d->slots[i];
  }
  if (!create) return nullptr;
  if (d->chunk_limit != 0 && d->chunk_count >= d->chunk_limit) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  if (2 * (d->chunk_count + 1) > d->slot_count && !grow_slots(file, d)) return nullptr;
  auto* chunk = static_cast<tekhex_chunk*>(kov_pool_zalloc(file, sizeof(tekhex_chunk)));
  if (chunk == nullptr) return nullptr;
  chunk->base = base;
  chunk->next = d->chunks;
  d->chunks = chunk;
  uint64_t i = slot_of(base, d->slot_count);
  while (d->slots[i] != nullptr) i = (i + 1) & (d->slot_count - 1);
  d->slots[i] = chunk;
  ++d->chunk_count;
  return chunk;
}

bool store_byte(kov_file* file, tekhex_chunk*& chunk, uint64_t address, uint8_t byte) {
  if (chunk == nullptr || chunk->base != (address & ~(CHUNK_SIZE - 1))) {
    chunk = tekhex_chunk_for_address(file, address, true);
    if (chunk == nullptr) return false;
  }
  uint64_t offset = address & (CHUNK_SIZE - 1);
  chunk->bytes[offset] = byte;
  chunk->used[offset / BLOCK_SIZE] = true;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Reading records

// A cursor over one record's body; the body ends at its NUL.
struct body_cursor {
  const char* p;
  const char* end;
  bool at_end() const { return p >= end || *p == '\0'; }
};

bool tekhex_read_number(body_cursor& c, uint64_t* value) {
  if (c.at_end() || !is_hex(*c.p)) return false;
  unsigned digits = hex(*c.p++);
  if (digits == 0) digits = 16;
  uint64_t v = 0;
  for (unsigned i = 0; i < digits; ++i) {
    if (c.at_end()) {
      *value = v;
      return false;
    }
    if (!is_hex(*c.p)) return false;
    v = v << 4 | hex(*c.p++);
  }
  *value = v;
  return true;
}

bool tekhex_read_name(body_cursor& c, std::string& name) {
  if (c.at_end() || !is_hex(*c.p)) return false;
  unsigned length = hex(*c.p++);
  if (length == 0) length = MAX_NAME;
  name.clear();
  for (unsigned i = 0; i < length; ++i) {
    if (c.at_end()) return false;
    name += *c.p++;
  }
  return true;
}

const char* pool_copy(kov_file* file, const std::string& text) {
  auto* copy = static_cast<char*>(kov_pool_alloc(file, text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Data record: an address and the bytes from there. Zero bytes are not stored (chunks start zero-filled).
bool read_data_record(kov_file* file, body_cursor& c) {
  uint64_t address;
  if (!tekhex_read_number(c, &address)) return false;
  tekhex_chunk* chunk = nullptr;
  for (; !c.at_end() && c.end - c.p >= 2; c.p += 2, ++address) {
    int byte = kov_hex_pair(c.p);
    if (byte < 0) return false;
    if (byte != 0 && !store_byte(file, chunk, address, static_cast<uint8_t>(byte))) return false;
  }
  return true;
}

// The range item of a section record: start and end address; the section then holds loadable contents.
bool read_range(kov_file* file, body_cursor& c, kov_section* section) {
  uint64_t start, end;
  if (kov_is_absolute_section(section) || !tekhex_read_number(c, &start) || !tekhex_read_number(c, &end)) return false;
  if (end < start) end = start;
  uint64_t size = end - start;
  if (size >= 0x80000000u) return false;
  tekhex_file_data* d = data_of(file);
  uint64_t total = d->section_bytes - section->size + size;
  if (total > d->section_limit) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  d->section_bytes = total;
  // A loader places sections at their load address: it is the range's start as well.
  section->vma = section->lma = start;
  section->size = size;
  section->flags = SECTION_FLAGS;
  return true;
}

// A symbol item: binding and section by the item type; code and data symbols of one name get a section each.
bool read_symbol_item(kov_file* file, body_cursor& c, char item, kov_section* named, kov_section*& second) {
  auto* ts = static_cast<tekhex_symbol*>(kov_pool_zalloc(file, sizeof(tekhex_symbol)));
  if (ts == nullptr) return false;
  tekhex_file_data* d = data_of(file);
  ts->symbol.owner = file;
  ts->prev = d->symbols;
  d->symbols = ts;
  ++file->symbol_count;
  file->flags |= KOV_FILE_HAS_SYMS;
  std::string name;
  if (!tekhex_read_name(c, name)) return false;
  ts->symbol.name = pool_copy(file, name);
  if (ts->symbol.name == nullptr) return false;
  ts->symbol.flags = item <= '4' ? KOV_SYM_GLOBAL : KOV_SYM_LOCAL;
  kov_section* section = named;
  if (item == '2' || item == '6') section = &kov_absolute_section;
  bool code = item == '3' || item == '7';
  bool data = item == '4' || item == '8';
  if (code || data) {
    if (kov_is_absolute_section(named)) return false;
    kov_section_flags mine = code ? KOV_SEC_CODE : KOV_SEC_DATA;
    kov_section_flags other = code ? KOV_SEC_DATA : KOV_SEC_CODE;
    if ((named->flags & other) == 0) {
      named->flags |= mine;
    } else {
      if (second == nullptr) second = kov_next_section_same_name(file, named);
      if (second == nullptr) {
        second = kov_add_section_anyhow_flags(file, named->name, (named->flags & ~other) | mine);
        if (second == nullptr) return false;
      }
      section = second;
    }
  }
  ts->symbol.section = section;
  uint64_t value;
  if (!tekhex_read_number(c, &value)) return false;
  ts->symbol.value = value - named->vma;
  return true;
}

bool read_section_record(kov_file* file, body_cursor& c) {
  std::string name;
  if (!tekhex_read_name(c, name)) return false;
  kov_section* section = kov_find_section_by_name(file, name.c_str());
  // Absolute symbols are written under the absolute section's name; that section is no section of the file.
  if (section == nullptr && name == KOV_ABSOLUTE_SECTION_NAME) section = &kov_absolute_section;
  if (section == nullptr) {
    const char* copy = pool_copy(file, name);
    if (copy == nullptr) return false;
    section = kov_add_new_section(file, copy);
    if (section == nullptr) return false;
  }
  kov_section* second = nullptr;
  while (!c.at_end()) {
    char item = *c.p++;
    switch (item) {
      case '1':
        if (!read_range(file, c, section)) return false;
        break;
      case '0': case '2': case '3': case '4': case '6': case '7': case '8':
        if (!read_symbol_item(file, c, item, section, second)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

bool tekhex_read_record(kov_file* file, char type, const char* body, const char* end) {
  body_cursor c{body, end};
  switch (type) {
    case '6': return read_data_record(file, c);
    case '3': return read_section_record(file, c);
    default: return true;
  }
}

bool tekhex_read_all(kov_file* file) {
  kov_char_reader in(file);
  if (!in.seek(0)) return false;
  char head[5];
  char body[MAX_BODY + 1];
  for (;;) {
    int c;
    do c = in.next();
    while (c >= 0 && c != '%');
    if (c == kov_char_reader::END) return true;
    if (c == kov_char_reader::FAILED) return false;
    if (!in.read(head, sizeof head)) return false;
    if (!is_hex(head[0]) || !is_hex(head[1])) return true;
    unsigned length = hex(head[0]) << 4 | hex(head[1]);
    if (length < 5) return false;
    length -= 5;
    if (!in.read(body, length)) return false;
    body[length] = '\0';
    if (!tekhex_read_record(file, head[2], body, body + length)) return false;
  }
}

bool tekhex_start_object(kov_file* file) {
  auto* d = static_cast<tekhex_file_data*>(kov_pool_zalloc(file, sizeof(tekhex_file_data)));
  if (d == nullptr) return false;
  file->format_data = d;
  return true;
}

kov_probe_cleanup_fn tekhex_probe_object(kov_file* file) {
  tekhex_init_tables();
  if (kov_io_seek(file, 0, SEEK_SET) != 0) return nullptr;
  char head[4];
  if (kov_io_read(head, sizeof head, file) != static_cast<int64_t>(sizeof head)) return nullptr;
  if (head[0] != '%' || !is_hex(head[1]) || !is_hex(head[2]) || !is_hex(head[3])) return nullptr;
  if (!tekhex_start_object(file)) return nullptr;
  tekhex_file_data* d = data_of(file);
  uint64_t size = kov_io_file_size(file);
  uint64_t chunk_memory = size > CHUNK_MEMORY_FLOOR / CHUNK_MEMORY_PER_FILE_BYTE ? size * CHUNK_MEMORY_PER_FILE_BYTE
                                                                                : CHUNK_MEMORY_FLOOR;
  d->chunk_limit = chunk_memory / sizeof(tekhex_chunk) + 1;
  d->section_limit = size > SECTION_BYTES_FLOOR / SECTION_BYTES_PER_FILE_BYTE ? size * SECTION_BYTES_PER_FILE_BYTE
                                                                             : SECTION_BYTES_FLOOR;
  if (!tekhex_read_all(file)) return nullptr;
  // Reading is over: sections written later into this file are not bounded by its size.
  d->chunk_limit = 0;
  return kov_no_cleanup;
}

// ---------------------------------------------------------------------------------------------------------------
// Section contents and symbols

// Moves bytes between a buffer and the chunks, address by address from the section's start plus the offset;
// the chunk is looked up again only when the address enters another one.
bool tekhex_move_section_bytes(kov_file* file, kov_section* section, uint8_t* buffer, uint64_t offset, uint64_t count,
                               bool reading) {
  tekhex_chunk* chunk = nullptr;
  uint64_t chunk_base = 1;  // no chunk base is odd
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t address = section->vma + offset + i;
    uint64_t base = address & ~(CHUNK_SIZE - 1);
    if (reading) {
      if (base != chunk_base) {
        chunk = tekhex_chunk_for_address(file, address, false);
        chunk_base = base;
      }
      buffer[i] = chunk != nullptr ? chunk->bytes[address - base] : 0;
    } else if (buffer[i] != 0 && !store_byte(file, chunk, address, buffer[i])) {
      return false;
    }
  }
  return true;
}

bool tekhex_read_section_contents(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count) {
  if ((section->flags & (KOV_SEC_ALLOC | KOV_SEC_LOAD)) == 0) return false;
  return tekhex_move_section_bytes(file, section, static_cast<uint8_t*>(buffer), offset, count, true);
}

bool tekhex_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                   uint64_t count) {
  if ((section->flags & (KOV_SEC_ALLOC | KOV_SEC_LOAD)) == 0) return false;
  return tekhex_move_section_bytes(file, section, static_cast<uint8_t*>(const_cast<void*>(buffer)), offset, count,
                                   false);
}

int64_t tekhex_symtab_bound(kov_file* file) { return (int64_t{file->symbol_count} + 1) * sizeof(kov_symbol*); }

// Symbols in file order: the list is newest first, so the array fills from the back.
int64_t tekhex_read_symbols(kov_file* file, kov_symbol** symbols) {
  uint64_t count = 0;
  for (tekhex_symbol* s = data_of(file)->symbols; s != nullptr; s = s->prev) ++count;
  uint64_t i = count;
  for (tekhex_symbol* s = data_of(file)->symbols; s != nullptr; s = s->prev) symbols[--i] = &s->symbol;
  symbols[count] = nullptr;
  return static_cast<int64_t>(count);
}

kov_symbol* tekhex_new_symbol(kov_file* file) {
  auto* s = static_cast<tekhex_symbol*>(kov_pool_zalloc(file, sizeof(tekhex_symbol)));
  if (s == nullptr) return nullptr;
  s->symbol.owner = file;
  return &s->symbol;
}

void tekhex_show_symbol(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how) {
  switch (how) {
    case KOV_PRINT_SYMBOL_NAME:
      std::fprintf(stream, "%s", symbol->name);
      break;
    case KOV_PRINT_SYMBOL_ALL:
      kov_print_symbol_value_flags(file, stream, symbol);
      std::fprintf(stream, " %-5s %s", symbol->section->name, symbol->name);
      break;
    case KOV_PRINT_SYMBOL_MORE:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

// A count digit and the significant hex digits of the low 32 bits; zero is "10".
void tekhex_write_number(std::string& out, uint64_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  unsigned digits = 1;
  for (unsigned n = 8; n > 1; --n)
    if ((v >> (4 * (n - 1))) != 0) {
      digits = n;
      break;
    }
  constexpr char hex_digits[] = "0123456789ABCDEF";
  out += hex_digits[digits];
  for (unsigned n = digits; n-- > 0;) out += hex_digits[(v >> (4 * n)) & 0xf];
}

// A length digit and the name; names of 16 characters or more are cut to 16 ("0"), a missing one is "$".
void tekhex_write_name(std::string& out, const char* name) {
  size_t length = name == nullptr ? 0 : std::strlen(name);
  if (length >= MAX_NAME) {
    out += '0';
    out.append(name, MAX_NAME);
  } else if (length > 0) {
    out += "0123456789ABCDEF"[length];
    out += name;
  } else {
    out += "1$";
  }
}

// '%', the length, the type, the checksum, the body and a newline.
void out(kov_file* file, char type, const std::string& body) {
  unsigned length = static_cast<unsigned>(body.size()) + 5;
  char head[6];
  kov_put_hex_byte(head, length);
  unsigned sum = checksum_values[static_cast<unsigned char>(head[0])] + checksum_values[static_cast<unsigned char>(head[1])] +
                 checksum_values[static_cast<unsigned char>(type)];
  for (char ch : body) sum += checksum_values[static_cast<unsigned char>(ch)];
  std::string record = "%";
  record.append(head, 2);
  record += type;
  kov_put_hex_byte(head + 2, sum & 0xff);
  record.append(head + 2, 2);
  record += body;
  record += '\n';
  if (kov_io_write(record.data(), record.size(), file) != static_cast<int64_t>(record.size()))
    kov_internal_abort(__FILE__, __LINE__, "out");
}

// The item type of a symbol by its class; 0 for common and undefined symbols, which the format cannot hold.
char symbol_item_type(char letter) {
  switch (letter) {
    case 'A': return '2';
    case 'a': return '6';
    case 'D': case 'B': case 'O': return '4';
    case 'd': case 'b': case 'o': return '8';
    case 'T': return '3';
    case 't': return '7';
    case 'C': case 'U': return 0;
    // Weak, unique and the other classes have no item type of their own: they are written as symbols of the
    // named section.
    default: return '0';
  }
}

bool tekhex_write_object_contents(kov_file* file) {
  tekhex_init_tables();
  tekhex_file_data* d = data_of(file);
  for (const tekhex_chunk* chunk = d->chunks; chunk != nullptr; chunk = chunk->next) {
    for (unsigned block = 0; block < BLOCKS; ++block) {
      if (!chunk->used[block]) continue;
      std::string body;
      tekhex_write_number(body, chunk->base + block * BLOCK_SIZE);
      char pair[2];
      for (unsigned i = 0; i < BLOCK_SIZE; ++i) {
        kov_put_hex_byte(pair, chunk->bytes[block * BLOCK_SIZE + i]);
        body.append(pair, 2);
      }
      out(file, '6', body);
    }
  }
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    std::string body;
    tekhex_write_name(body, s->name);
    body += '1';
    tekhex_write_number(body, s->vma);
    tekhex_write_number(body, s->vma + s->size);
    out(file, '3', body);
  }
  for (uint32_t i = 0; file->output_symbols != nullptr && i < file->symbol_count; ++i) {
    const kov_symbol* s = file->output_symbols[i];
    char letter = kov_symbol_class_letter(s);
    if (letter == '?') continue;
    char item = symbol_item_type(letter);
    // Undefined, common and indirect symbols have no place in the format (their section names read as none).
    if (item == 0 || kov_is_undefined_section(s->section) || kov_is_common_section(s->section) ||
        kov_is_indirect_section(s->section)) {
      kov_set_error(KOV_ERR_WRONG_FORMAT);
      return false;
    }
    std::string body;
    tekhex_write_name(body, s->section->name);
    body += item;
    tekhex_write_name(body, s->name);
    tekhex_write_number(body, s->value + s->section->vma);
    out(file, '3', body);
  }
  uint64_t length = sizeof TERMINATION_RECORD - 1;
  if (kov_io_write(TERMINATION_RECORD, length, file) != static_cast<int64_t>(length))
    kov_internal_abort(__FILE__, __LINE__, "tekhex_write_object_contents");
  return true;
}

constexpr kov_target_vector tekhex_vector() {
  kov_target_vector v = kov_simple_format_vector("tekhex", KOV_FLAVOUR_TEKHEX, 0x1bf, 0x177, true);
  v.probe_object = tekhex_probe_object;
  v.start_object = tekhex_start_object;
  v.finish_object = tekhex_write_object_contents;
  v.read_section_contents = tekhex_read_section_contents;
  v.symbol_table_bound = tekhex_symtab_bound;
  v.read_symbol_table = tekhex_read_symbols;
  v.new_symbol = tekhex_new_symbol;
  v.print_symbol_info = tekhex_show_symbol;
  v.describe_symbol = kov_describe_symbol;
  v.choose_arch_mach = kov_arch_set_or_unknown;
  v.write_section_contents = tekhex_write_section_contents;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_tekhex = tekhex_vector();
