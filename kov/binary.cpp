// The "binary" target: any file read as one data section at address 0, and loadable sections written by load address.
#include "kov/simple-formats.h"

#include "support/strings.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// Reading and writing take separate paths through the vector built at the end. A successful probe
// leaves its single section in `format_data`, and the symbol reader takes it back from there, so
// symbols can be read only after the probe. Contents are then read at the section's file position
// plus an offset. On output, the first write that is not empty fixes the file positions of all
// sections, and `output_begun` keeps later writes from placing them again.
constexpr kov_section_flags DATA_SECTION_FLAGS = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS;
constexpr unsigned SYMBOL_COUNT = 3;

kov_section* data_section(kov_file* file) { return static_cast<kov_section*>(file->format_data); }

// Raw bytes have no signature: the format is used only when the caller names it.
kov_probe_cleanup_fn binary_probe_object(kov_file* file) {
  if (file->target_defaulted) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  file->symbol_count = SYMBOL_COUNT;
  struct stat st;
  if (kov_io_stat(file, &st) != 0) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return nullptr;
  }
  kov_section* section = kov_add_new_section_flags(file, ".data", DATA_SECTION_FLAGS);
  if (section == nullptr) return nullptr;
  section->vma = 0;
  // A negative size becomes 0 here, since the cast would turn it into a huge unsigned one.
  section->size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  section->file_pos = 0;
  file->format_data = section;
  return kov_no_cleanup;
}

bool binary_read_section_contents(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count) {
  uint64_t start = static_cast<uint64_t>(section->file_pos) + offset;
  // The limit is checked before the cast, which would otherwise make a large start a negative seek
  // offset.
  if (start > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(start), SEEK_SET) != 0)
    return false;
  return kov_io_read(buffer, count, file) == static_cast<int64_t>(count);
}

// "_binary_<file name>_<suffix>" with every character that is neither a letter nor a digit made '_'.
const char* binary_symbol_name(kov_file* file, const char* suffix) {
  // The 10 covers "_binary_" (8), the second underscore and the terminator: "a.o" with "start"
  // needs 3 + 5 + 10 = 18 bytes for "_binary_a_o_start".
  size_t length = std::strlen(file->name) + std::strlen(suffix) + 10;
  auto* name = static_cast<char*>(kov_pool_alloc(file, length));
  if (name == nullptr) return "";
  std::snprintf(name, length, "_binary_%s_%s", file->name, suffix);
  for (char* p = name; *p != '\0'; ++p)
    if (!char_is_alnum(*p)) *p = '_';
  return name;
}

// One pointer more than there are symbols, for the null that ends the table.
int64_t binary_symtab_bound(kov_file*) { return (SYMBOL_COUNT + 1) * sizeof(kov_symbol*); }

int64_t binary_read_symbols(kov_file* file, kov_symbol** symbols) {
  auto* records = static_cast<kov_symbol*>(kov_pool_zalloc(file, SYMBOL_COUNT * sizeof(kov_symbol)));
  if (records == nullptr) return -1;
  kov_section* section = data_section(file);
  struct row {
    const char* suffix;
    uint64_t value;
    kov_section* section;
  };
  // For a 5-byte file the values are 0, 5 and 5. The size belongs to the absolute section because
  // it is a plain number, not a place in the data.
  const row rows[SYMBOL_COUNT] = {
      {"start", 0, section},
      {"end", section->size, section},
      {"size", section->size, &kov_absolute_section},
  };
  for (unsigned i = 0; i < SYMBOL_COUNT; ++i) {
    records[i] = {file, binary_symbol_name(file, rows[i].suffix), rows[i].value, KOV_SYM_GLOBAL, rows[i].section, {}};
    symbols[i] = &records[i];
  }
  symbols[SYMBOL_COUNT] = nullptr;
  return SYMBOL_COUNT;
}

// The image starts at the lowest load address of the sections that carry loaded bytes; every section is placed
// at its distance from there.
void place_sections(kov_file* file) {
  constexpr kov_section_flags loaded = KOV_SEC_HAS_CONTENTS | KOV_SEC_LOAD | KOV_SEC_ALLOC;
  constexpr kov_section_flags placed = KOV_SEC_HAS_CONTENTS | KOV_SEC_ALLOC;
  bool found = false;
  uint64_t low = 0;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    // One comparison requires all three loaded flags set and the never-load flag clear; empty
    // sections don't lower the start either.
    if ((s->flags & (loaded | KOV_SEC_NEVER_LOAD)) != loaded || s->size == 0) continue;
    // `found` is needed because `low` begins at 0, which no address could be below.
    if (!found || s->lma < low) low = s->lma;
    found = true;
  }
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    // With `low` at 0x1000 and one octet per unit, a section at 0x1400 lands at 0x400. One at
    // 0x800 that did not count towards `low` wraps to -0x800, which the test below reports.
    s->file_pos = static_cast<int64_t>((s->lma - low) * kov_octets_per_unit(file, s));
    if ((s->flags & (placed | KOV_SEC_NEVER_LOAD)) == placed && s->size != 0 && s->file_pos < 0)
      kov_report_error("warning: writing section `%pA' at huge (ie negative) file offset", s);
  }
  file->output_begun = 1;
}

bool binary_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                   uint64_t count) {
  if (count == 0) return true;
  // Load addresses and flags must be final by now, as positions come from them once.
  if (!file->output_begun) place_sections(file);
  // Contents that are not to be loaded are left out of the image, and the caller still sees
  // success.
  if ((section->flags & (KOV_SEC_LOAD | KOV_SEC_ALLOC)) == 0 || (section->flags & KOV_SEC_NEVER_LOAD) != 0) return true;
  return kov_generic_write_section_contents(file, section, buffer, offset, count);
}

constexpr kov_target_vector binary_vector() {
  kov_target_vector v = kov_simple_format_vector("binary", KOV_FLAVOUR_UNKNOWN, KOV_FILE_EXEC_P, 0x17b, false);
  v.match_priority = 255;
  v.probe_object = binary_probe_object;
  v.read_section_contents = binary_read_section_contents;
  v.symbol_table_bound = binary_symtab_bound;
  v.read_symbol_table = binary_read_symbols;
  v.describe_symbol = kov_describe_symbol;
  v.write_section_contents = binary_write_section_contents;
  return v;
}

}  // namespace

const kov_target_vector kov_vec_binary = binary_vector();
