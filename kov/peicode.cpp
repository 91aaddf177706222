// PE images: the image probe, the per-file PE data, the build id from the CodeView record, the image layout, writer
// and checksum, and the Import Library Format members of import libraries built into in-memory COFF objects.
#include "kov/coff.h"
#include "kov/kov-internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

// The real-mode program of the DOS stub prints the text behind it through the DOS print service and exits with 1.
constexpr char DEFAULT_STUB_BYTES[64] =
    "\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21"
    "This program cannot be run in DOS mode.\r\r\n$";

constexpr auto stub_words() {
  std::array<uint32_t, 16> words{};
  for (unsigned i = 0; i < 16; ++i) {
    uint32_t w = 0;
    for (unsigned b = 0; b < 4; ++b) w |= uint32_t{static_cast<uint8_t>(DEFAULT_STUB_BYTES[4 * i + b])} << (8 * b);
    words[i] = w;
  }
  return words;
}
constexpr std::array<uint32_t, 16> default_stub = stub_words();

constexpr uint32_t PE_SIGNATURE = 0x4550;  // "PE\0\0"
constexpr uint16_t DOS_MAGIC = 0x5a4d;    // "MZ"

bool is_amd64_family(const kov_file* file) { return coff_hooks(file)->check_magic == pe_amd64_check_magic; }

uint16_t own_machine(const kov_file* file) { return is_amd64_family(file) ? COFF_MACHINE_AMD64 : COFF_MACHINE_I386; }

bool read_exactly(kov_file* file, void* buffer, uint64_t count) {
  return kov_io_read(buffer, count, file) == static_cast<int64_t>(count);
}

kov_probe_cleanup_fn not_this_format() {
  if (kov_last_error() != KOV_ERR_SYSTEM_CALL) kov_set_error(KOV_ERR_WRONG_FORMAT);
  return nullptr;
}

bool read_at(kov_file* file, uint64_t position, void* buffer, uint64_t count) {
  return kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) == 0 && read_exactly(file, buffer, count);
}

}  // namespace

const uint32_t pe_default_dos_stub[16] = {
    default_stub[0], default_stub[1], default_stub[2],  default_stub[3],  default_stub[4],  default_stub[5],
    default_stub[6], default_stub[7], default_stub[8],  default_stub[9],  default_stub[10], default_stub[11],
    default_stub[12], default_stub[13], default_stub[14], default_stub[15],
};

// ---------------------------------------------------------------------------------------------------------------
// Per-file PE data

bool pe_new_file_data(kov_file* file) {
  auto* pe = static_cast<pe_file_data*>(kov_pool_zalloc(file, sizeof(pe_file_data)));
  if (pe == nullptr) return false;
  file->format_data = pe;
  pe->base_reloc_test = is_amd64_family(file) ? coff_amd64_base_reloc_test : coff_i386_base_reloc_test;
  std::memcpy(pe->dos_stub, pe_default_dos_stub, sizeof pe->dos_stub);
  pe->coff.is_pe = 1;
  return true;
}

coff_file_data* pe_image_make_file_data(kov_file* file, const coff_internal_file_header* header,
                                        const coff_internal_optional_header* optional) {
  if (!pe_new_file_data(file)) return nullptr;
  pe_file_data* pe = pe_data(file);
  coff_fill_file_data(&pe->coff, header, COFF_SYMBOL_SIZE, COFF_SYMBOL_SIZE, COFF_LINE_SIZE);
  pe->header_flags_read = header->flags;
  pe->is_dll = (header->flags & PE_F_DLL) != 0;
  if ((header->flags & PE_F_DEBUG_STRIPPED) == 0) file->flags |= KOV_FILE_HAS_DEBUG;
  if (optional != nullptr) pe->pe_header = optional->pe;
  std::memcpy(pe->dos_stub, header->dos_stub, sizeof pe->dos_stub);
  return &pe->coff;
}

// The image header is the signature and then the COFF file header.
void pe_image_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in) {
  in->pe_signature = static_cast<uint32_t>(file->target->load_header_u32(ext));
  pe_object_file_header_in(file, ext + 4, in);
}

// In an image the relocation-count field is the high half of a 32-bit line-number count.
void pe_image_section_header_in(kov_file* file, const uint8_t* ext, coff_internal_section_header* in) {
  pe_object_section_header_in(file, ext, in);
  in->line_count = static_cast<uint32_t>(file->target->load_header_u16(ext + 34) +
                                         (file->target->load_header_u16(ext + 32) << 16));
  in->reloc_count = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The image probe

kov_probe_cleanup_fn pe_image_probe(kov_file* file) {
  coff_backend_hooks* r = coff_hooks(file);
  uint8_t head[128];
  if (!read_at(file, 0, head, 6)) return not_this_format();
  if (kov_load_le32(head) == 0xffff0000u && kov_load_le16(head + 4) == 0) return pe_ILF_read_member(file);
  if (!read_at(file, 0, head, sizeof head)) return not_this_format();
  if (kov_load_le16(head) != DOS_MAGIC) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  uint64_t new_header = kov_load_le32(head + 60);
  uint8_t ext[24];
  if (!read_at(file, new_header, ext, sizeof ext)) return not_this_format();
  if (kov_load_le32(ext) != PE_SIGNATURE) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  coff_internal_file_header header{};
  r->file_header_in(file, ext, &header);
  if (!r->check_magic(file, &header) || header.optional_header_size > r->optional_header_size) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  for (unsigned i = 0; i < 30; ++i) header.dos_words[i] = static_cast<uint16_t>(kov_load_le16(head + 2 * i));
  header.e_lfanew = static_cast<uint32_t>(new_header);
  for (unsigned i = 0; i < 16; ++i) header.dos_stub[i] = static_cast<uint32_t>(kov_load_le32(head + 64 + 4 * i));

  coff_internal_optional_header optional{};
  bool has_optional = header.optional_header_size != 0;
  if (has_optional) {
    if (!coff_bytes_in_file(file, new_header + sizeof ext, header.optional_header_size)) {
      kov_set_error(KOV_ERR_TRUNCATED);
      return nullptr;
    }
    uint8_t optional_ext[PE32PLUS_OPTIONAL_HEADER_SIZE] = {};
    if (!read_exactly(file, optional_ext, header.optional_header_size)) return nullptr;
    kov_set_error(KOV_ERR_NONE);
    r->optional_header_in(file, optional_ext, &optional);
    if (kov_last_error() != KOV_ERR_NONE) return nullptr;
  }
  kov_probe_cleanup_fn result =
      coff_probe_finish(file, header.section_count, &header, has_optional ? &optional : nullptr);
  if (result == nullptr) return nullptr;
  pe_image_read_build_id(file);
  return result;
}

kov_section* pe_section_holding(kov_file* file, uint64_t address) {
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (s->vma <= address && address - s->vma < s->size) return s;
  return nullptr;
}

// The signature of the image's first CodeView record identifies its program database; it is the image's build id.
bool pe_image_read_build_id(kov_file* file) {
  pe_file_data* pe = pe_data(file);
  const pe_data_directory& debug = pe->pe_header.data_directory[6];
  if (debug.size == 0) return false;
  uint64_t address = pe->pe_header.image_base + debug.virtual_address;
  kov_section* section = pe_section_holding(file, address);
  if (section == nullptr || (section->flags & KOV_SEC_HAS_CONTENTS) == 0) return false;
  uint64_t start = address - section->vma;
  if (debug.size > section->size - start) {
    kov_report_error("%pB: error: debug data ends beyond end of debug directory", file);
    return false;
  }
  uint8_t* contents = nullptr;
  if (!kov_read_whole_section(file, section, &contents)) return false;
  bool found = false;
  for (uint64_t i = 0; i < debug.size / PE_DEBUG_ENTRY_SIZE; ++i) {
    pe_debug_entry entry{};
    pe_debug_entry_in(file, contents + start + i * PE_DEBUG_ENTRY_SIZE, &entry);
    if (entry.type != PE_DEBUG_TYPE_CODEVIEW) continue;
    pe_codeview_info info{};
    if (pe_load_codeview_at(file, entry.pointer_to_raw_data, entry.size_of_data, &info) != nullptr) {
      auto* id = static_cast<kov_build_id_record*>(
          kov_pool_alloc(file, sizeof(kov_build_id_record) + info.signature_length));
      if (id != nullptr) {
        id->size = info.signature_length;
        std::memcpy(id->data, info.signature, info.signature_length);
        file->build_id = id;
        found = true;
      }
    }
    break;
  }
  std::free(contents);
  return found;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing images: the section layout, the writer and the checksum

namespace {

// The largest file alignment an image can have.
constexpr uint32_t MAX_FILE_ALIGNMENT = 0x10000;

// Rounds up to a multiple of a page, which an image's file alignment gives and which need not be a power of two;
// all ones when the sum overflows.
uint64_t round_to_page(uint64_t value, uint64_t page) {
  uint64_t rest = value % page;
  if (rest == 0) return value;
  return value > UINT64_MAX - (page - rest) ? UINT64_MAX : value + (page - rest);
}

// The sections in ascending VMA order (equal VMAs keep their order), relinked so.
bool sort_sections_by_vma(kov_file* file) {
  std::vector<kov_section*> sections;
  try {
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) sections.push_back(s);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  std::stable_sort(sections.begin(), sections.end(), [](const kov_section* a, const kov_section* b) {
    return a->vma < b->vma;
  });
  kov_section* previous = nullptr;
  uint32_t index = 0;
  for (kov_section* s : sections) {
    s->prev = previous;
    s->next = nullptr;
    s->index = index++;
    if (previous != nullptr) previous->next = s;
    else file->first_section = s;
    previous = s;
  }
  file->last_section = previous;
  return true;
}

// A section of size 0 shares number 1; the others are numbered in VMA order.
bool number_image_sections(kov_file* file) {
  uint64_t counter = 1;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    s->target_index = s->size != 0 ? static_cast<int32_t>(counter++) : 1;
  if (counter >= coff_hooks(file)->max_sections) {
    kov_report_error("%pB: too many sections (%d)", file, static_cast<int>(counter));
    kov_set_error(KOV_ERR_TOO_BIG);
    return false;
  }
  return true;
}

// The bytes of a linked section that its inputs give: uninitialised data at its end (".bss" after ".data") takes
// room in memory, not in the file, as lld-link lays it out. A section that was not linked is all in the file.
uint64_t bytes_in_file(const kov_section* section) {
  const auto* order = static_cast<const kov_link_order_entry*>(section->map_head);
  if (order == nullptr) return section->size;
  uint64_t end = 0;
  for (; order != nullptr; order = order->next) {
    if (order->kind == LINK_ORDER_DATA) {
      end = std::max(end, order->offset + order->size);
    } else if (order->kind == LINK_ORDER_INPUT_SECTION && order->u.indirect.section != nullptr) {
      const kov_section* in = order->u.indirect.section;
      if ((in->flags & KOV_SEC_HAS_CONTENTS) != 0) end = std::max(end, in->output_offset + in->size);
    }
  }
  return std::min(end, section->size);
}

pe_section_extra* ensure_pe_extra(kov_file* file, kov_section* section) {
  coff_section_extra* extra = coff_ensure_extra(file, section);
  if (extra == nullptr) return nullptr;
  if (extra->pe == nullptr) extra->pe = static_cast<pe_section_extra*>(kov_pool_zalloc(file, sizeof(pe_section_extra)));
  return extra->pe;
}

}  // namespace

bool pe_image_layout_sections(kov_file* file) {
  pe_file_data* pe = pe_data(file);
  coff_backend_hooks* r = coff_hooks(file);
  // A PE32 image holds its base in 32 bits: a base above them would be written cut, and every address with it.
  if (r->optional_header_size == PE32_OPTIONAL_HEADER_SIZE && pe->pe_header.image_base > UINT32_MAX) {
    kov_report_error("%pB: image base %#llx does not fit the 32-bit image base of a PE32 image", file,
                     static_cast<unsigned long long>(pe->pe_header.image_base));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  uint32_t file_alignment = pe->pe_header.file_alignment;
  // An image pages its raw data in at most 64 KiB: a larger file alignment (one a damaged image claims, say) would
  // pad every section with zeros that no input holds.
  if (file_alignment > MAX_FILE_ALIGNMENT) {
    kov_report_error("%pB: page size is too large (0x%x)", file, file_alignment);
    kov_set_error(KOV_ERR_TOO_BIG);
    return false;
  }
  // Raw data is laid out in pages of the file alignment; a linked image without one is not padded at all.
  uint64_t page = file_alignment != 0 ? file_alignment : pe->coff.link_control != nullptr ? 1 : 512;
  if (file->start_address != 0) file->flags |= KOV_FILE_EXEC_P;
  bool executable = (file->flags & KOV_FILE_EXEC_P) != 0;
  uint64_t headers = r->file_header_size + (executable ? r->optional_header_size : 0);
  // Sections smaller than a memory page cannot be mapped from the file page by page.
  if (pe->pe_header.section_alignment <= 4095) file->flags &= ~KOV_FILE_D_PAGED;
  bool demand_paged = (file->flags & KOV_FILE_D_PAGED) != 0;
  if (!sort_sections_by_vma(file) || !number_image_sections(file)) return false;

  uint64_t position = headers + uint64_t{file->section_count} * r->section_header_size;
  kov_section* placed = nullptr;
  bool padding = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    pe_section_extra* extra = ensure_pe_extra(file, s);
    if (extra == nullptr) return false;
    if (extra->virtual_size == 0) extra->virtual_size = s->size;
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
    s->size = bytes_in_file(s);
    s->raw_size = s->size;
    if (s->size == 0) continue;
    uint64_t alignment = s->alignment_power < 64 ? uint64_t{1} << s->alignment_power : 0;
    if (executable) {
      uint64_t aligned = coff_round_up(position, alignment);
      if (!coff_position_fits(file, aligned)) return false;
      if (placed != nullptr) placed->size += aligned - position;
      position = aligned;
    }
    if (demand_paged && (s->flags & KOV_SEC_ALLOC) != 0) position += (s->vma - position) % page;
    s->file_pos = static_cast<int64_t>(position);
    uint64_t rounded = round_to_page(s->size, page);
    uint64_t end;
    if (executable) {
      end = coff_round_up(rounded > UINT64_MAX - position ? UINT64_MAX : position + rounded, alignment);
      s->size = end - position;
      padding = end != position + rounded;
    } else {
      s->size = coff_round_up(rounded, alignment);
      end = s->size > UINT64_MAX - position ? UINT64_MAX : position + s->size;
      padding = s->size != rounded;
    }
    if (!coff_position_fits(file, end)) return false;
    padding = padding || extra->virtual_size < s->size;
    if (std::strcmp(s->name, ".lib") == 0) s->vma = s->lma = 0;
    position = end;
    placed = s;
  }
  if (placed != nullptr && padding && !coff_extend_file_to(file, position)) return false;
  uint64_t reloc_base = coff_round_up(position, 4);
  if (!coff_position_fits(file, reloc_base)) return false;
  pe->coff.reloc_base = static_cast<uint32_t>(reloc_base);
  file->output_begun = 1;
  return true;
}

namespace {

// A little-endian 64-bit word of the file, whatever the host's byte order.
uint64_t file_word(const uint8_t* bytes) {
  uint64_t w;
  std::memcpy(&w, bytes, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The sum of a file as little-endian 16-bit words with the carries folded back in: 0 for a file of zeros, else the
// total of the words modulo 0xffff, taken in 1..0xffff. Since 0x10000 leaves 1 modulo 0xffff, a 32-bit half of a
// 64-bit word leaves what its two 16-bit words leave: the file is added a 64-bit word at a time and folded once
// per piece.
class folded_word_sum {
 public:
  // A piece of at most PIECE bytes, at an even position of the file.
  void add(const uint8_t* bytes, size_t count) {
    uint64_t total = 0;  // at most 2 * PIECE / 8 halves of 32 bits: no overflow
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
      uint64_t w = file_word(bytes + i);
      total += (w & 0xffffffffu) + (w >> 32);
    }
    if (i < count) {
      // The last bytes of the file; an odd last byte is the low half of a word whose high half is 0.
      uint8_t last[8] = {};
      std::memcpy(last, bytes + i, count - i);
      uint64_t w = file_word(last);
      total += (w & 0xffffffffu) + (w >> 32);
    }
    nonzero_ = nonzero_ || total != 0;
    modulo_ = (modulo_ + total % 0xffff) % 0xffff;
  }
  uint32_t value() const { return !nonzero_ ? 0 : modulo_ == 0 ? 0xffff : static_cast<uint32_t>(modulo_); }

  static constexpr size_t PIECE = size_t{1} << 16;

 private:
  uint64_t modulo_ = 0;
  bool nonzero_ = false;
};

}  // namespace

bool pe_write_image_checksum(kov_file* file) {
  constexpr uint64_t NEW_HEADER_AT = 60, CHECKSUM_AT = 88;  // e_lfanew, and the field behind the signature
  uint8_t word[4] = {};
  if (kov_io_seek(file, NEW_HEADER_AT, SEEK_SET) != 0) return false;
  int64_t got = kov_io_read(word, 2, file);
  if (got <= 0) return false;
  uint64_t field = (got == 1 ? word[0] : kov_load_le16(word)) + CHECKSUM_AT;
  static constexpr uint8_t zeros[4] = {};
  if (kov_io_seek(file, static_cast<int64_t>(field), SEEK_SET) != 0 || kov_io_write(zeros, 4, file) != 4) return false;
  // The file summed as little-endian 16-bit words with the carries folded back in, plus its length.
  folded_word_sum sum;
  uint64_t length = 0;
  if (kov_io_seek(file, 0, SEEK_SET) == 0) {
    std::vector<uint8_t> piece(folded_word_sum::PIECE);
    int64_t n;
    while ((n = kov_io_read(piece.data(), piece.size(), file)) > 0) {
      sum.add(piece.data(), static_cast<size_t>(n));
      length += static_cast<uint64_t>(n);
      // A piece of odd length ends the file: the words after it would not start at even positions.
      if (n % 2 != 0) break;
    }
  }
  uint8_t checksum[4];
  kov_store_le32(static_cast<uint32_t>(sum.value() + length), checksum);
  if (kov_io_seek(file, static_cast<int64_t>(field), SEEK_SET) != 0) return false;
  return kov_io_write(checksum, 4, file) == 4;
}

bool pe_image_write_object(kov_file* file) {
  if (!coff_write_file(file, coff_output_form::pe_image)) return false;
  if ((file->flags & KOV_FILE_EXEC_P) == 0) return true;
  return pe_write_image_checksum(file);
}

// ---------------------------------------------------------------------------------------------------------------
// Import Library Format members

// Tests shrink the room the builder computes, to show that a member that does not fit fails without writing past
// its block.
int64_t pe_ILF_room_shrink = 0;

namespace {

constexpr unsigned ILF_MAX_SYMBOLS = 8;
constexpr unsigned ILF_MAX_RELOCS = 8;
constexpr unsigned ILF_HEADER_SIZE = 20;
constexpr kov_section_flags ILF_SECTION_FLAGS =
    KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_KEEP;

enum ilf_import_type : unsigned { IMPORT_CODE = 0, IMPORT_DATA = 1, IMPORT_CONST = 2 };
enum ilf_name_type : unsigned { IMPORT_ORDINAL = 0, IMPORT_NAME = 1, IMPORT_NAME_NOPREFIX = 2,
                                IMPORT_NAME_UNDECORATE = 3 };

// The fixed tables at the start of the block.
struct ilf_tables {
  coff_canonical_symbol symbols[ILF_MAX_SYMBOLS];
  coff_raw_entry raw[ILF_MAX_SYMBOLS];
  uint8_t external[ILF_MAX_SYMBOLS * COFF_SYMBOL_SIZE];
  uint32_t index_map[ILF_MAX_SYMBOLS];
  kov_symbol* symbol_slots[ILF_MAX_SYMBOLS + 1];
  kov_reloc_entry relocs[ILF_MAX_RELOCS];
  coff_internal_reloc raw_relocs[ILF_MAX_RELOCS];
};

// A bump area inside the block that refuses what does not fit.
struct ilf_area {
  uint8_t* start;
  uint8_t* next;
  uint8_t* end;
  uint8_t* take(uint64_t size) {
    if (size > static_cast<uint64_t>(end - next)) return nullptr;
    uint8_t* p = next;
    next += size;
    return p;
  }
};

uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

struct ilf_builder {
  kov_file* file;
  ilf_tables* tables;
  ilf_area strings;
  ilf_area data;
  unsigned symbol_count = 0;
  unsigned reloc_count = 0;
  unsigned relocs_saved = 0;
  int32_t next_section_index = 1;  // COFF numbers sections from 1: 0 says "undefined"
  bool failed = false;

  // Reports an overflow of the room the builder computed; the member then fails.
  void overflow(int line) {
    kov_assertion_failed("peicode", line);
    kov_set_error(KOV_ERR_BAD_VALUE);
    failed = true;
  }

  int32_t new_symbol(const char* prefix, const char* name, kov_section* section, kov_symbol_flags extra) {
    if (failed) return -1;
    if (symbol_count >= ILF_MAX_SYMBOLS) {
      overflow(__LINE__);
      return -1;
    }
    size_t prefix_length = std::strlen(prefix), name_length = std::strlen(name);
    uint8_t* text = strings.take(prefix_length + name_length + 1);
    if (text == nullptr) {
      overflow(__LINE__);
      return -1;
    }
    std::memcpy(text, prefix, prefix_length);
    std::memcpy(text + prefix_length, name, name_length + 1);
    unsigned n = symbol_count++;
    coff_canonical_symbol* c = &tables->symbols[n];
    coff_raw_entry* raw = &tables->raw[n];
    c->symbol.owner = file;
    c->symbol.name = reinterpret_cast<const char*>(text);
    c->symbol.value = 0;
    c->symbol.flags = extra | KOV_SYM_GLOBAL;
    c->symbol.section = section != nullptr ? section : &kov_undefined_section;
    c->raw = raw;
    raw->is_symbol = true;
    raw->canonical = c;
    raw->name = c->symbol.name;
    raw->symbol.name_offset = static_cast<uint64_t>(text - strings.start);
    raw->symbol.storage_class = (extra & KOV_SYM_LOCAL) != 0 ? C_STAT : C_EXT;
    raw->symbol.section_number = section != nullptr ? section->target_index : 0;
    coff_symbol_out(file, &raw->symbol, tables->external + n * COFF_SYMBOL_SIZE);
    tables->index_map[n] = n;
    tables->symbol_slots[n] = &c->symbol;
    return static_cast<int32_t>(n);
  }

  kov_section* new_section(const char* name, uint64_t size, kov_section_flags extra) {
    if (failed) return nullptr;
    kov_section* s = kov_find_or_add_section(file, name);
    if (s == nullptr) {
      failed = true;
      return nullptr;
    }
    kov_section_store_flags(s, ILF_SECTION_FLAGS | extra);
    s->alignment_power = 2;
    // Contents then the section's COFF data; an odd-sized hint/name entry needs no padding byte of its own.
    uint64_t advance = round8(size % 2 != 0 ? size - 1 : size);
    uint8_t* contents = data.take(advance);
    uint8_t* extra_data = contents != nullptr ? data.take(round8(sizeof(coff_section_extra))) : nullptr;
    if (extra_data == nullptr || size > advance + round8(sizeof(coff_section_extra))) {
      overflow(__LINE__);
      return nullptr;
    }
    if (!kov_resize_section(s, size)) {
      failed = true;
      return nullptr;
    }
    s->contents = contents;
    s->target_index = next_section_index++;
    auto* e = new (extra_data) coff_section_extra{};
    s->format_data = e;
    e->symbol_index = new_symbol("", name, s, KOV_SYM_LOCAL);
    return s;
  }

  void new_reloc(uint64_t offset, kov_reloc_code code, kov_symbol** slot, int32_t index) {
    if (failed) return;
    if (reloc_count >= ILF_MAX_RELOCS) {
      overflow(__LINE__);
      return;
    }
    const kov_howto* howto = file->target->howto_for_code(file, code);
    if (howto == nullptr) {
      failed = true;
      return;
    }
    kov_reloc_entry* e = &tables->relocs[reloc_count];
    coff_internal_reloc* raw = &tables->raw_relocs[reloc_count];
    ++reloc_count;
    e->address = offset;
    e->addend = 0;
    e->symbol = slot;
    e->howto = howto;
    raw->address = offset;
    raw->symbol_index = index;
    raw->type = static_cast<uint16_t>(howto->type);
  }

  // Gives the relocations made since the last call to the section.
  void save_relocs(kov_section* section) {
    if (failed) return;
    coff_section_extra* extra = coff_extra(section);
    if (extra == nullptr) kov_internal_abort("peicode", __LINE__, "pe_ILF_save_relocs");
    section->relocs = &tables->relocs[relocs_saved];
    section->reloc_count = reloc_count - relocs_saved;
    extra->relocs = &tables->raw_relocs[relocs_saved];
    section->flags |= KOV_SEC_RELOC;
    relocs_saved = reloc_count;
  }

  // The section symbol made for a section, and its slot in the symbol-pointer table.
  kov_symbol** slot_of(int32_t index) { return &tables->symbol_slots[index]; }
};

struct ilf_member {
  uint16_t machine;
  uint32_t data_size;
  uint16_t ordinal_or_hint;
  unsigned import_type;
  unsigned name_type;
  const char* symbol_name;
  const char* dll_name;
};

constexpr uint16_t ilf_other_machines[] = {0x162, 0x166, 0x168, 0x184, 0x1a2, 0x1a6, 0x1c0,
                                           0x1c2, 0x200, 0x266, 0x284, 0x366, 0x466};

// Machines of other processors are known but not handled here; anything else makes the archive malformed. A member
// of the other PE family is another vector's to read: format detection tries each, and this one's refusal is no
// news to the user.
bool accept_machine(kov_file* file, uint16_t machine) {
  if (machine == own_machine(file)) return true;
  if (machine == COFF_MACHINE_I386 || machine == COFF_MACHINE_AMD64) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  bool known = machine == 0;
  for (uint16_t m : ilf_other_machines) known |= m == machine;
  if (known) {
    kov_report_error("%pB: recognised but unhandled machine type (0x%x) in Import Library Format archive", file,
                     machine);
    kov_set_error(KOV_ERR_WRONG_FORMAT);
  } else {
    kov_report_error("%pB: unrecognised machine type (0x%x) in Import Library Format archive", file, machine);
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
  }
  return false;
}

// The name the import is looked up by in the DLL, chosen by the name type.
const char* import_name(kov_file* file, const ilf_member& m, char* buffer) {
  const char* name = m.symbol_name;
  if (m.name_type == IMPORT_NAME) return name;
  if (name[0] == '?' || name[0] == '@' || (name[0] == '_' && file->target->leading_char != 0)) ++name;
  std::strcpy(buffer, name);
  if (m.name_type == IMPORT_NAME_UNDECORATE) {
    if (char* at = std::strchr(buffer, '@'); at != nullptr) *at = '\0';
  }
  return buffer;
}

// Builds the member's sections, symbols and relocations in the block; false on failure.
bool build_import_object(ilf_builder& b, const ilf_member& m) {
  kov_file* file = b.file;
  bool amd64 = is_amd64_family(file);
  unsigned entry_size = amd64 ? 8 : 4;
  kov_section* lookup = b.new_section(".idata$4", entry_size, 0);
  kov_section* address = b.new_section(".idata$5", entry_size, 0);
  if (b.failed) return false;
  if (m.name_type != IMPORT_ORDINAL) {
    size_t length = std::strlen(m.symbol_name);
    kov_section* hint_name = b.new_section(".idata$6", length + 4, 0);
    if (b.failed) return false;
    char* name_buffer = static_cast<char*>(std::malloc(length + 1));
    if (name_buffer == nullptr) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return false;
    }
    const char* name = import_name(file, m, name_buffer);
    kov_store_le16(m.ordinal_or_hint, hint_name->contents);
    std::memcpy(hint_name->contents + 2, name, std::strlen(name) + 1);
    std::free(name_buffer);
    int32_t hint_symbol = coff_extra(hint_name)->symbol_index;
    b.new_reloc(0, KOV_RELOC_RVA, b.slot_of(hint_symbol), hint_symbol);
    b.save_relocs(lookup);
    b.new_reloc(0, KOV_RELOC_RVA, b.slot_of(hint_symbol), hint_symbol);
    b.save_relocs(address);
  } else {
    if (m.ordinal_or_hint == 0) return false;
    for (kov_section* s : {lookup, address}) {
      if (amd64) {
        kov_store_le32(m.ordinal_or_hint, s->contents);
        kov_store_le32(0x80000000u, s->contents + 4);
      } else {
        kov_store_le32(m.ordinal_or_hint | 0x80000000u, s->contents);
      }
    }
  }
  int32_t imp_symbol = b.new_symbol("__imp_", m.symbol_name, address, 0);
  if (b.failed) return false;
  if (m.import_type == IMPORT_CODE) {
    static constexpr uint8_t jump_stub[8] = {0xff, 0x25, 0x00, 0x00, 0x00, 0x00, 0x90, 0x90};
    // The thunk is code that nothing writes: an image that calls through it keeps its code read-only.
    kov_section* text = b.new_section(".text", sizeof jump_stub, KOV_SEC_CODE | KOV_SEC_READONLY);
    if (b.failed) return false;
    std::memcpy(text->contents, jump_stub, sizeof jump_stub);
    b.new_reloc(2, amd64 ? KOV_RELOC_32_PCREL : KOV_RELOC_32, b.slot_of(imp_symbol), imp_symbol);
    b.save_relocs(text);
    b.new_symbol("", m.symbol_name, text, KOV_SYM_NOT_AT_END | KOV_SYM_FUNCTION);
  }
  // The import descriptor is named by the DLL's name up to its last '.'.
  size_t dll_length = std::strlen(m.dll_name);
  const char* dot = std::strrchr(m.dll_name, '.');
  std::string_view stem(m.dll_name, dot != nullptr ? static_cast<size_t>(dot - m.dll_name) : dll_length);
  char* descriptor = static_cast<char*>(std::malloc(stem.size() + 1));
  if (descriptor == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  std::memcpy(descriptor, stem.data(), stem.size());
  descriptor[stem.size()] = '\0';
  b.new_symbol("__IMPORT_DESCRIPTOR_", descriptor, nullptr, 0);
  std::free(descriptor);
  return !b.failed;
}

// What the block must hold beyond its fixed tables: names and section contents with their COFF data.
void compute_room(const ilf_member& m, uint64_t* strings, uint64_t* data) {
  uint64_t symbol_length = std::strlen(m.symbol_name), dll_length = std::strlen(m.dll_name);
  uint64_t extra = round8(sizeof(coff_section_extra));
  *strings = 4 + 3 * sizeof ".idata$4" + sizeof ".text" + (sizeof "__imp_" + symbol_length) + (symbol_length + 1) +
             (sizeof "__IMPORT_DESCRIPTOR_" + dll_length);
  *data = 2 * (8 + extra) + (round8(symbol_length + 4) + extra) + (8 + extra);
}

bool read_member_header(kov_file* file, ilf_member* m) {
  uint8_t rest[ILF_HEADER_SIZE - 6];
  if (!read_exactly(file, rest, sizeof rest)) return false;
  m->machine = static_cast<uint16_t>(kov_load_le16(rest));
  m->data_size = static_cast<uint32_t>(kov_load_le32(rest + 6));
  m->ordinal_or_hint = static_cast<uint16_t>(kov_load_le16(rest + 10));
  uint16_t type = static_cast<uint16_t>(kov_load_le16(rest + 12));
  m->import_type = type & 0x3;
  m->name_type = (type >> 2) & 0x7;
  return true;
}

// The symbol name and DLL name, each NUL-terminated inside the data.
bool check_names(kov_file* file, ilf_member* m, const char* data) {
  uint32_t n = m->data_size;
  size_t symbol_length = strnlen(data, n - 1);
  if (data[n - 1] != '\0' || symbol_length >= n - 1) {
    kov_report_error("%pB: string not null terminated in ILF object file", file);
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return false;
  }
  m->symbol_name = data;
  m->dll_name = data + symbol_length + 1;
  return true;
}

bool check_types(kov_file* file, const ilf_member& m) {
  if (m.import_type == IMPORT_CONST) {
    kov_report_error("%pB: unhandled import type; %x", file, m.import_type);
    return false;
  }
  if (m.import_type == 3) {
    kov_report_error("%pB: unrecognized import type; %x", file, m.import_type);
    return false;
  }
  if (m.name_type > IMPORT_NAME_UNDECORATE) {
    kov_report_error("%pB: unrecognized import name type; %x", file, m.name_type);
    return false;
  }
  return true;
}

// The built object's own file data, and the tables handed to the COFF part.
bool finish_import_object(ilf_builder& b) {
  kov_file* file = b.file;
  coff_backend_hooks* r = coff_hooks(file);
  coff_internal_file_header header{};
  header.machine = own_machine(file);
  header.flags = COFF_F_LNNO | COFF_F_AR32WR;
  kov_store_start_address(file, 0);
  if (!r->arch_from_header(file, &header)) return false;
  coff_file_data* data = r->make_file_data(file, &header, nullptr);
  if (data == nullptr) return false;
  data->is_pe = 1;
  data->symbol_table_pos = 0;
  data->symbols = b.tables->symbols;
  file->symbol_count = b.symbol_count;
  data->raw_symbols = b.tables->raw;
  data->raw_symbol_count = b.symbol_count;
  data->external_symbols = b.tables->external;
  data->index_map = b.tables->index_map;
  data->index_map_size = static_cast<int32_t>(b.symbol_count);
  data->string_table = reinterpret_cast<char*>(b.strings.start);
  data->string_table_size = static_cast<uint64_t>(b.strings.next - b.strings.start);
  data->keep_external_symbols = true;
  data->keep_string_table = true;
  file->flags |= KOV_FILE_HAS_SYMS;
  return true;
}

}  // namespace

kov_probe_cleanup_fn pe_ILF_read_member(kov_file* file) {
  ilf_member m{};
  if (!read_member_header(file, &m)) return nullptr;
  if (!accept_machine(file, m.machine)) return nullptr;
  if (m.data_size == 0) {
    kov_report_error("%pB: size field is zero in Import Library Format header", file);
    kov_set_error(KOV_ERR_MALFORMED_ARCHIVE);
    return nullptr;
  }
  if (!coff_bytes_in_file(file, ILF_HEADER_SIZE, m.data_size)) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  auto* names = static_cast<char*>(kov_pool_alloc(file, m.data_size));
  if (names == nullptr) return nullptr;
  if (!read_exactly(file, names, m.data_size) || !check_names(file, &m, names) || !check_types(file, m)) {
    kov_pool_release_to(file, names);
    return nullptr;
  }

  uint64_t string_room = 0, data_room = 0;
  compute_room(m, &string_room, &data_room);
  int64_t shrink = pe_ILF_room_shrink;
  // The block opens with zero bytes, so that the probes of other vectors, which may still look at the member
  // once it is the built object, find nothing they know there.
  constexpr uint64_t QUIET_HEAD = 64;
  uint64_t size = QUIET_HEAD + round8(sizeof(ilf_tables)) + round8(string_room) + data_room;
  auto* record = static_cast<kov_memory_buffer*>(std::calloc(1, sizeof(kov_memory_buffer)));
  auto* block = static_cast<uint8_t*>(std::calloc(1, size));
  if (record == nullptr || block == nullptr) {
    std::free(record);
    std::free(block);
    kov_pool_release_to(file, names);
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  record->size = size;
  record->buffer = block;
  ilf_builder b{file, new (block + QUIET_HEAD) ilf_tables{}, {}, {}};
  uint8_t* strings = block + QUIET_HEAD + round8(sizeof(ilf_tables));
  b.strings = {strings, strings + 4, strings + string_room};
  uint8_t* data = strings + round8(string_room);
  b.data = {data, data, data + data_room};
  if (shrink > 0) b.strings.end -= std::min<uint64_t>(static_cast<uint64_t>(shrink), string_room - 4);

  void* saved_data = file->format_data;
  if (!build_import_object(b, m) || !finish_import_object(b)) {
    std::free(block);
    std::free(record);
    file->format_data = saved_data;
    kov_pool_release_to(file, names);
    return nullptr;
  }
  // The member is now its built object: its bytes come from the block, which closing the file frees.
  kov_cache_drop_file(file);
  file->flags |= KOV_FILE_IN_MEMORY;
  file->stream = record;
  file->io = &kov_memory_io_ops;
  file->position = 0;
  file->origin = 0;
  return kov_no_cleanup;
}
