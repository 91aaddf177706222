// The WebAssembly module format (version 1): modules read as object files (one section per module section, the
// function names of the "name" section as symbols) and written back.
#include "kov/wasm.h"

#include "kov/kov-target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t MAGIC[4] = {0x00, 0x61, 0x73, 0x6d};  // a NUL, then "asm"
constexpr uint8_t VERSION[4] = {0x01, 0x00, 0x00, 0x00};
constexpr unsigned LAST_STANDARD_ID = 12;
constexpr const char* CUSTOM_PREFIX = ".wasm.";
constexpr size_t CUSTOM_PREFIX_LENGTH = 6;
constexpr uint8_t FUNCTION_NAMES = 1;  // the subsection of the "name" section that names functions
// The longest custom-section name read from a stream whose size is unknown (no toolchain writes one near it).
constexpr uint64_t MAX_UNSIZED_NAME = 0x10000;

// Section names by id; id 0 is a custom section, named by its own name behind the prefix. Id 12 is the data
// count, a plain number of data segments that compilers write into every module with data.
constexpr const char* section_names[LAST_STANDARD_ID + 1] = {
    "",           ".wasm.type",   ".wasm.import", ".wasm.function", ".wasm.table",  ".wasm.memory",
    ".wasm.global", ".wasm.export", ".wasm.start",  ".wasm.element",  ".wasm.code", ".wasm.data",
    ".wasm.datacount"};

// The order of the standard sections in a module: by id, except that the data count comes before the code, whose
// data instructions are checked against it.
constexpr uint8_t MODULE_ORDER[LAST_STANDARD_ID] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11};

wasm_module_data* module_of(const kov_file* file) { return static_cast<wasm_module_data*>(file->format_data); }

bool read_exact(kov_file* file, void* buffer, uint64_t count) {
  return kov_io_read(buffer, count, file) == static_cast<int64_t>(count);
}

// Bytes that the module announces: fewer of them than announced means the module is cut short, whatever stream it
// comes from.
bool read_announced(kov_file* file, void* buffer, uint64_t count) {
  int64_t n = kov_io_read(buffer, count, file);
  if (n >= 0 && n < static_cast<int64_t>(count)) kov_set_error(KOV_ERR_TRUNCATED);
  return n == static_cast<int64_t>(count);
}

bool check_header(kov_file* file, bool* error) {
  uint8_t bytes[4];
  if (!read_exact(file, bytes, 4) || std::memcmp(bytes, MAGIC, 4) != 0 || !read_exact(file, bytes, 4) ||
      std::memcmp(bytes, VERSION, 4) != 0) {
    *error = true;
    return false;
  }
  return true;
}

unsigned standard_id_of(const char* name) {
  for (unsigned id = 1; id <= LAST_STANDARD_ID; id++)
    if (std::strcmp(name, section_names[id]) == 0) return id;
  return 0;
}

// ------------------------------------------------------------------------------------------------------------
// Reading

// Makes the section of the header that starts at the file's position (the id byte read already): a custom
// section takes the name behind its size, a standard one the name of its id. Null with the size unset on a
// malformed header or an id this format does not know.
kov_section* read_section_header(kov_file* file, uint8_t id, uint64_t* size) {
  bool error = false;
  if (id > LAST_STANDARD_ID) return nullptr;
  if (id != 0) {
    kov_section* s = kov_add_section_anyhow_flags(file, section_names[id], KOV_SEC_HAS_CONTENTS);
    if (s == nullptr) return nullptr;
    *size = wasm_read_varuint(file, &error, nullptr);
    return error ? nullptr : s;
  }
  uint64_t payload = wasm_read_varuint(file, &error, nullptr);
  if (error) return nullptr;
  unsigned length_bytes = 0;
  uint64_t name_length = wasm_read_varuint(file, &error, &length_bytes);
  if (error || payload < length_bytes || payload - length_bytes < name_length) return nullptr;
  uint64_t file_size = kov_io_file_size(file);
  if (file_size != 0 && file_size < name_length) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  // A stream of unknown size bounds nothing: a custom name longer than any a toolchain writes is refused before
  // it is allocated.
  if (file_size == 0 && name_length > MAX_UNSIZED_NAME) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return nullptr;
  }
  auto* name = static_cast<char*>(kov_pool_alloc(file, name_length + CUSTOM_PREFIX_LENGTH + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, CUSTOM_PREFIX, CUSTOM_PREFIX_LENGTH);
  if (!read_announced(file, name + CUSTOM_PREFIX_LENGTH, name_length)) return nullptr;
  name[CUSTOM_PREFIX_LENGTH + name_length] = '\0';
  *size = payload - length_bytes - name_length;
  return kov_add_section_anyhow_flags(file, name, KOV_SEC_HAS_CONTENTS);
}

// Contents from a stream whose size the library cannot learn: the announced size bounds nothing, so the bytes are
// gathered piece by piece and kept only when all of them came.
uint8_t* read_unsized_contents(kov_file* file, uint64_t size) {
  constexpr uint64_t PIECE = uint64_t{1} << 20;
  std::vector<uint8_t> bytes;
  while (bytes.size() < size) {
    uint64_t n = std::min(PIECE, size - bytes.size());
    size_t at = bytes.size();
    bytes.resize(at + n);
    if (!read_announced(file, bytes.data() + at, n)) return nullptr;
  }
  auto* contents = static_cast<uint8_t*>(kov_pool_alloc(file, size));
  if (contents != nullptr) std::memcpy(contents, bytes.data(), size);
  return contents;
}

uint8_t* read_sized_contents(kov_file* file, uint64_t size) {
  auto* contents = static_cast<uint8_t*>(kov_pool_alloc(file, size));
  if (contents == nullptr) return nullptr;
  if (!read_announced(file, contents, size)) {
    kov_pool_release_to(file, contents);
    return nullptr;
  }
  return contents;
}

// Places the section at the cursor address and reads its contents, which follow at the file's position.
bool read_section_contents(kov_file* file, kov_section* s, uint64_t size, uint64_t* cursor) {
  s->vma = s->lma = *cursor;
  s->alignment_power = 0;
  s->file_pos = kov_io_tell(file);
  s->size = size;
  if (size != 0) {
    uint64_t file_size = kov_io_file_size(file);
    if (file_size != 0 && file_size < size) {
      kov_set_error(KOV_ERR_TRUNCATED);
      return false;
    }
    s->contents = file_size != 0 ? read_sized_contents(file, size) : read_unsized_contents(file, size);
    if (s->contents == nullptr) return false;
  }
  *cursor += size;
  return true;
}

// Sections run to the end of the file; there is no count. The walk ends cleanly only when the read of an id
// byte finds the end.
bool read_sections(kov_file* file) {
  uint64_t cursor = WASM_FIRST_SECTION_VMA;
  uint8_t id;
  int64_t got;
  while ((got = kov_io_read(&id, 1, file)) == 1) {
    uint64_t size = 0;
    kov_section* s = read_section_header(file, id, &size);
    if (s == nullptr || !read_section_contents(file, s, size, &cursor)) return false;
  }
  // The data end where the read of an id byte finds nothing: a file's read past its end says so with "truncated",
  // a stream's by reading no byte, an archive member's by standing at the member's end.
  uint64_t file_size = kov_io_file_size(file);
  return got == 0 || kov_last_error() == KOV_ERR_TRUNCATED ||
         (file_size != 0 && kov_io_tell(file) == static_cast<int64_t>(file_size));
}

// One entry of the function-names subsection: function index, name length, name bytes. False when the entry
// runs past the subsection or its name cannot be kept.
bool read_function_name(kov_file* file, const uint8_t** p, const uint8_t* end, kov_section* space, kov_symbol* out) {
  uint64_t index = kov_read_leb128_bounded(p, false, end);
  if (*p >= end) return false;
  uint64_t length = kov_read_leb128_bounded(p, false, end);
  if (length > static_cast<uint64_t>(end - *p)) return false;
  auto* name = static_cast<char*>(kov_pool_alloc(file, length + 1));
  if (name == nullptr) return false;
  std::memcpy(name, *p, length);
  name[length] = '\0';
  *p += length;
  *out = kov_symbol{file, name, index, KOV_SYM_GLOBAL | KOV_SYM_FUNCTION, space, {nullptr}};
  return true;
}

// The function-names subsection [p, end) holding `count` entries; the symbols are kept only when all are there.
void read_function_names(kov_file* file, const uint8_t* p, const uint8_t* end, uint64_t count) {
  kov_section* space = kov_add_new_section_flags(file, ".space.function_index", KOV_SEC_READONLY | KOV_SEC_CODE);
  if (space == nullptr) space = kov_find_section_by_name(file, ".space.function_index");
  if (space == nullptr) return;
  uint64_t bytes;
  if (__builtin_mul_overflow(count, sizeof(kov_symbol), &bytes)) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return;
  }
  auto* symbols = static_cast<kov_symbol*>(kov_pool_alloc(file, bytes));
  if (symbols == nullptr) return;
  uint64_t read = 0;
  while (read < count && read_function_name(file, &p, end, space, &symbols[read])) {
    read++;
    if (p >= end) break;
  }
  if (read != count) {
    kov_pool_release_to(file, symbols);
    return;
  }
  wasm_module_data* m = module_of(file);
  m->symbols = symbols;
  m->symbol_count = count;
  file->symbol_count = static_cast<uint32_t>(count);
  file->flags |= KOV_FILE_HAS_SYMS;
}

// The "name" custom section: subsections of an id byte, a size and a payload. A malformed section leaves the
// module without function symbols; it never makes the module unreadable.
void read_name_section(kov_file* file) {
  kov_section* s = kov_find_section_by_name(file, ".wasm.name");
  if (s == nullptr || s->contents == nullptr || s->size == 0) return;
  const uint8_t* p = s->contents;
  const uint8_t* end = p + s->size;
  while (p < end) {
    auto id = static_cast<int8_t>(*p++);
    if (id < 0 || p >= end) return;
    uint64_t size = kov_read_leb128_bounded(&p, false, end);
    if (size > static_cast<uint64_t>(end - p)) return;
    const uint8_t* next = p + size;
    if (id != FUNCTION_NAMES) {
      if (next >= end) return;
      p = next;
      continue;
    }
    if (size == 0) return;
    uint64_t count = kov_read_leb128_bounded(&p, false, next);
    // Every entry takes at least two bytes.
    if (count > size / 2) return;
    read_function_names(file, p, next, count);
    return;
  }
}

// ------------------------------------------------------------------------------------------------------------
// Writing

struct layout_state {
  int64_t position;
  bool failed;
};

bool write_exact(kov_file* file, const void* bytes, uint64_t count) {
  return kov_io_write(bytes, count, file) == static_cast<int64_t>(count);
}

bool write_varuint(kov_file* file, uint64_t value) {
  uint8_t bytes[10];
  uint8_t* end = kov_write_uleb128(bytes, bytes + sizeof bytes, value);
  return end != nullptr && write_exact(file, bytes, static_cast<uint64_t>(end - bytes));
}

unsigned varuint_length(uint64_t value) {
  unsigned n = 1;
  while ((value >>= 7) != 0) n++;
  return n;
}

bool write_header(kov_file* file) {
  return kov_io_seek(file, 0, SEEK_SET) == 0 && write_exact(file, MAGIC, 4) && write_exact(file, VERSION, 4);
}

void collect_standard_section(kov_file*, kov_section* s, void* argument) {
  auto* slots = static_cast<kov_section**>(argument);
  if (unsigned id = standard_id_of(s->name); id != 0) slots[id] = s;
}

// Custom sections get their header (id 0, payload size, name); a section of another name is placed raw. Both
// follow the standard sections, in section-list order.
void place_custom_section(kov_file* file, kov_section* s, void* argument) {
  auto* state = static_cast<layout_state*>(argument);
  if (state->failed || standard_id_of(s->name) != 0) return;
  if (std::strncmp(s->name, CUSTOM_PREFIX, CUSTOM_PREFIX_LENGTH) == 0) {
    const char* name = s->name + CUSTOM_PREFIX_LENGTH;
    uint64_t length = std::strlen(name);
    uint8_t id = 0;
    if (kov_io_seek(file, state->position, SEEK_SET) != 0 || !write_exact(file, &id, 1) ||
        !write_varuint(file, length + s->size + varuint_length(length)) || !write_varuint(file, length) ||
        !write_exact(file, name, length)) {
      state->failed = true;
      return;
    }
    s->file_pos = kov_io_tell(file);
  } else {
    s->file_pos = state->position;
  }
  state->position = s->file_pos + static_cast<int64_t>(s->size);
}

// The module's layout is fixed once, by the first write: standard sections in module order, then the others.
bool lay_out_module(kov_file* file) {
  if (!write_header(file)) return false;
  kov_section* standard[LAST_STANDARD_ID + 1] = {};
  kov_map_over_sections(file, collect_standard_section, standard);
  int64_t position = kov_io_tell(file);
  for (uint8_t id : MODULE_ORDER) {
    kov_section* s = standard[id];
    if (s == nullptr) continue;
    uint8_t byte = id;
    if (kov_io_seek(file, position, SEEK_SET) != 0 || !write_exact(file, &byte, 1) || !write_varuint(file, s->size))
      return false;
    s->file_pos = kov_io_tell(file);
    position = s->file_pos + static_cast<int64_t>(s->size);
  }
  layout_state state{position, false};
  kov_map_over_sections(file, place_custom_section, &state);
  if (state.failed) return false;
  file->output_begun = 1;
  return true;
}

// ------------------------------------------------------------------------------------------------------------
// Symbols

int64_t wasm_symbol_table_bound(kov_file* file) {
  return static_cast<int64_t>((module_of(file)->symbol_count + 1) * sizeof(kov_symbol*));
}

int64_t wasm_read_symbol_table(kov_file* file, kov_symbol** symbols) {
  wasm_module_data* m = module_of(file);
  for (uint64_t i = 0; i < m->symbol_count; i++) symbols[i] = &m->symbols[i];
  symbols[m->symbol_count] = nullptr;
  return static_cast<int64_t>(m->symbol_count);
}

kov_symbol* wasm_new_symbol(kov_file* file) {
  auto* s = static_cast<kov_symbol*>(kov_pool_zalloc(file, sizeof(kov_symbol)));
  if (s != nullptr) s->owner = file;
  return s;
}

void wasm_print_symbol_line(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how) {
  if (how == KOV_PRINT_SYMBOL_NAME) {
    std::fprintf(stream, "%s", symbol->name);
    return;
  }
  kov_print_symbol_value_flags(file, stream, symbol);
  std::fprintf(stream, " %-5s %s", symbol->section->name, symbol->name);
}

void wasm_describe_symbol(kov_file*, kov_symbol* symbol, kov_symbol_info* info) { kov_fill_symbol_info(symbol, info); }

constexpr kov_target_vector wasm_vector() {
  kov_target_vector v = kov_generic_vector("wasm", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);
  v.object_flags = KOV_FILE_HAS_SYMS | KOV_FILE_WP_TEXT;
  v.section_flags = KOV_SEC_HAS_CONTENTS | KOV_SEC_DATA | KOV_SEC_CODE;
  v.leading_char = 0;
  v.ar_pad_char = ' ';
  v.ar_name_max = 255;
  v.match_priority = 0;
  v.keep_section_symbols = true;
  v.probe_archive = kov_probe_wrong_format;
  v.probe_object = wasm_probe_module;
  v.start_object = wasm_new_file_data;
  v.finish_object = wasm_finish_header;
  v.write_section_contents = wasm_write_section_contents;
  v.symbol_table_bound = wasm_symbol_table_bound;
  v.read_symbol_table = wasm_read_symbol_table;
  v.new_symbol = wasm_new_symbol;
  v.print_symbol_info = wasm_print_symbol_line;
  v.describe_symbol = wasm_describe_symbol;
  return v;
}

}  // namespace

constinit const kov_target_vector kov_vec_wasm = wasm_vector();

uint64_t wasm_read_varuint(kov_file* file, bool* error, unsigned* byte_count) {
  uint64_t value = 0;
  unsigned shift = 0, count = 0;
  bool unterminated = true, overflow = false;
  uint8_t byte;
  while (kov_io_read(&byte, 1, file) == 1) {
    count++;
    uint64_t bits = byte & 0x7f;
    if (shift < 64) {
      value |= bits << shift;
      if (shift > 57 && (bits >> (64 - shift)) != 0) overflow = true;
      shift += 7;
    } else if (bits != 0) {
      overflow = true;
    }
    if ((byte & 0x80) == 0) {
      unterminated = false;
      break;
    }
  }
  if (byte_count != nullptr) *byte_count = count;
  if (unterminated || overflow) *error = true;
  return value;
}

bool wasm_new_file_data(kov_file* file) {
  file->format_data = kov_pool_zalloc(file, sizeof(wasm_module_data));
  return file->format_data != nullptr;
}

// Every file the library opens reaches this probe; a file without the magic costs one read of 4 bytes.
kov_probe_cleanup_fn wasm_probe_module(kov_file* file) {
  if (kov_io_seek(file, 0, SEEK_SET) != 0) return nullptr;
  bool error = false;
  if (!check_header(file, &error)) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  if (!wasm_new_file_data(file)) return nullptr;
  void* mark = file->format_data;
  error = false;
  bool read = kov_io_seek(file, 0, SEEK_SET) == 0 && check_header(file, &error) && read_sections(file) && !error &&
              kov_arch_set_from_list(file, KOV_ARCH_WASM32, 0);
  if (!read) {
    kov_pool_release_to(file, mark);
    file->format_data = nullptr;
    return nullptr;
  }
  read_name_section(file);
  return kov_no_cleanup;
}

bool wasm_finish_header(kov_file* file) { return write_header(file); }

bool wasm_write_section_contents(kov_file* file, kov_section* section, const void* data, uint64_t offset,
                                 uint64_t count) {
  if (count == 0) return true;
  if (!file->output_begun && !lay_out_module(file)) return false;
  return kov_io_seek(file, section->file_pos + static_cast<int64_t>(offset), SEEK_SET) == 0 &&
         write_exact(file, data, count);
}
