// The class-dependent writing operations of ELF32 and ELF64 (relocations, headers, program headers, checksums) and
// small output helpers shared by the layout and the printers.
#include "kov/elf-write.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Serves as the ELF64 argument of the templates below, which take record sizes, encoders and the
// range rule from it. The sizes are the on-disk lengths that ELF fixes, not those of the in-memory
// structs. They have to agree with what the encoders store, because table strides and write
// lengths are computed from them.
struct elf64_writer {
  static constexpr unsigned FILE_HEADER = 64, SECTION_HEADER = 64, SEGMENT_HEADER = 56;
  // Makes fits_class accept any value, since file offsets and sizes are 64-bit fields in ELF64.
  static constexpr bool IS32 = false;
  static constexpr const char* WRITE_RELOCS = "kov_elf64_write_relocs";
  static void encode_file_header(const kov_file* f, const elf_file_header* h, void* b) { elf64_encode_file_header(f, h, b); }
  static void encode_section_header(const kov_file* f, const elf_section_header* h, void* b) {
    elf64_encode_section_header(f, h, b);
  }
  static void encode_segment_header(const kov_file* f, const elf_segment_header* h, void* b) {
    elf64_encode_segment_header(f, h, b);
  }
  static uint64_t make_info(uint64_t symbol, uint64_t type) { return elf64_make_reloc_info(symbol, type); }
};

// Repeats the member names of elf64_writer because the templates look them up by name, so a member
// that a template starts to use is needed in both structs.
struct elf32_writer {
  static constexpr unsigned FILE_HEADER = 52, SECTION_HEADER = 40, SEGMENT_HEADER = 32;
  static constexpr bool IS32 = true;
  static constexpr const char* WRITE_RELOCS = "kov_elf32_write_relocs";
  static void encode_file_header(const kov_file* f, const elf_file_header* h, void* b) { elf32_encode_file_header(f, h, b); }
  static void encode_section_header(const kov_file* f, const elf_section_header* h, void* b) {
    elf32_encode_section_header(f, h, b);
  }
  static void encode_segment_header(const kov_file* f, const elf_segment_header* h, void* b) {
    elf32_encode_segment_header(f, h, b);
  }
  // An ELF32 info word has 32 bits, with the symbol index above an 8-bit type, which is why both
  // arguments are narrowed.
  static uint64_t make_info(uint64_t symbol, uint64_t type) {
    return elf32_make_reloc_info(static_cast<uint32_t>(symbol), static_cast<uint32_t>(type));
  }
};

// File positions and sizes of an ELF32 file are 32-bit fields: a value beyond them cannot be written, and writing
// its low half would point the reader at the wrong bytes.
bool fits_class(bool is32, uint64_t value) { return !is32 || value <= UINT32_MAX; }

// Returns false so that a bool caller can record the error and fail in a single return statement.
bool too_big() {
  kov_set_error(KOV_ERR_TOO_BIG);
  return false;
}

// The I/O layer takes a signed position. Above INT64_MAX the cast would produce a negative one, so
// such values are refused before it.
bool seek_to(kov_file* file, uint64_t position) {
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  return kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) == 0;
}

// A short write counts as failure, as the record on disk would be incomplete.
bool write_all(kov_file* file, const void* bytes, uint64_t count) {
  return kov_io_write(bytes, count, file) == static_cast<int64_t>(count);
}

// Encodes the section's output_relocs into a pool buffer hung on its relocation header; the
// primary records are not written to the file here. The untyped flag must point to a bool and is
// sticky: once it is true, later calls return at once, so one flag can serve a run over many
// sections.
template <class C> void write_relocs(kov_file* file, kov_section* section, void* failed_flag) {
  bool& failed = *static_cast<bool*>(failed_flag);
  if (failed || (section->flags & KOV_SEC_RELOC) == 0 || section->reloc_count == 0 || section->output_relocs == nullptr)
    return;
  elf_section_private* sp = elf_section_data(section);
  // The RELA header wins when both exist, and its sh_type then selects the encoder.
  elf_section_header* h = sp->rela.header != nullptr ? sp->rela.header : sp->rel.header;
  if (h == nullptr) {
    failed = true;
    return;
  }
  const elf_size_ops* ops = elf_size(file);
  uint64_t size = 0;
  // The product sets both sh_size and the buffer length, so a wrapped value would give a buffer
  // shorter than what the loop stores. Three ELF64 RELA records of 24 bytes give 72.
  if (__builtin_mul_overflow(uint64_t{section->reloc_count}, h->sh_entsize, &size)) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    failed = true;
    return;
  }
  h->sh_size = size;
  // Asks for at least one byte, so that a null result means failure and not an empty table.
  h->contents = static_cast<uint8_t*>(kov_pool_alloc(file, size == 0 ? 1 : size));
  if (h->contents == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    failed = true;
    return;
  }
  void (*encode)(const kov_file*, const elf_reloc_record*, void*);
  if (h->sh_type == elf::SHT_RELA)
    encode = ops->encode_rela;
  else if (h->sh_type == elf::SHT_REL)
    encode = ops->encode_rel;
  else
    kov_internal_abort(__FILE__, __LINE__, C::WRITE_RELOCS);
  // Relocations of a linked image hold addresses, those of an object offsets in their section.
  uint64_t address_offset = elf_is_linked_image(file) ? section->vma : 0;
  auto** relocs = static_cast<kov_reloc_entry**>(section->output_relocs);
  // Neighbouring relocations against the same symbol reuse the index found for the first of them
  // instead of looking it up again.
  const kov_symbol* last_symbol = nullptr;
  uint64_t last_index = 0;
  uint8_t* out = h->contents;
  for (uint32_t i = 0; i < section->reloc_count; i++, out += h->sh_entsize) {
    kov_reloc_entry* r = relocs[i];
    kov_symbol* symbol = *r->symbol;
    uint64_t index;
    if (symbol == last_symbol) {
      index = last_index;
    } else if (kov_is_absolute_section(symbol->section) && symbol->value == 0) {
      // Index 0 is ELF's null symbol, whose value is 0, so an absolute zero needs no entry of its
      // own in the symbol table.
      index = 0;
    } else {
      uint32_t n = elf_output_symbol_index_of(file, r->symbol);
      // UINT32_MAX is the lookup's answer for a symbol that has no output index; a relocation
      // cannot be written without one.
      if (n == UINT32_MAX) {
        failed = true;
        return;
      }
      index = n;
      last_symbol = symbol;
      last_index = index;
    }
    // A symbol owned by a file of another target may come with a relocation type foreign to this
    // one, so the entry is validated before its howto is used below.
    if (symbol->owner != nullptr && symbol->owner->target != file->target && !elf_validate_reloc(file, r)) {
      failed = true;
      return;
    }
    if (r->howto == nullptr) {
      failed = true;
      return;
    }
    // For r->address 0x10 in a section at vma 0x401000, a linked image records 0x401010 and an
    // object file records 0x10.
    elf_reloc_record record{r->address + address_offset, C::make_info(index, r->howto->type),
                            static_cast<int64_t>(r->addend)};
    encode(file, &record, out);
  }
  const elf_backend_hooks* hooks = elf_hooks(file);
  if (sp->has_secondary_relocs && hooks->write_secondary_relocs != nullptr &&
      !hooks->write_secondary_relocs(file, section))
    failed = true;
}

// Section header 0 keeps the counts that do not fit the 16-bit fields of the file header.
void keep_extended_counts(elf_file_data* d) {
  elf_section_header* zero = d->section_headers[0];
  if (d->header.e_phnum >= 0xffff) zero->sh_info = d->header.e_phnum;
  // With 70000 sections the count exceeds a 16-bit field, so sh_size of header 0 holds 70000;
  // read_header_zero takes it back from there when the file is probed.
  if (d->header.e_shnum >= elf::FILE_SHN_LORESERVE) zero->sh_size = d->header.e_shnum;
  if (d->header.e_shstrndx >= elf::FILE_SHN_LORESERVE) zero->sh_link = d->header.e_shstrndx;
}

// Writes the file header at position 0 and then the section table at e_shoff, so the layout must
// have settled both offsets and the section sizes beforehand. Range checks come before the first
// write, so an ELF32 file that is too large fails with nothing written by this call.
template <class C> bool write_headers(kov_file* file) {
  elf_file_data* d = elf_data(file);
  const elf_file_header& eh = d->header;
  if (!fits_class(C::IS32, eh.e_shoff) || !fits_class(C::IS32, eh.e_phoff)) return too_big();
  // Has to come before the table is encoded, since it changes header 0.
  if (d->section_headers != nullptr && eh.e_shnum != 0) keep_extended_counts(d);
  // Starts at 1 because sh_size of header 0 may hold a section count instead of a size.
  for (uint32_t i = 1; d->section_headers != nullptr && i < eh.e_shnum; i++) {
    const elf_section_header* h = d->section_headers[i];
    if (!fits_class(C::IS32, h->sh_offset) || !fits_class(C::IS32, h->sh_size)) return too_big();
  }
  uint8_t raw[64] = {};
  C::encode_file_header(file, &eh, raw);
  if (!seek_to(file, 0) || !write_all(file, raw, C::FILE_HEADER)) return false;
  if (eh.e_shnum == 0 || d->section_headers == nullptr) return true;
  // The table is encoded in memory and written in one piece: 5 headers take 320 bytes in ELF64 and
  // 200 in ELF32.
  uint64_t bytes = uint64_t{eh.e_shnum} * C::SECTION_HEADER;
  auto* table = static_cast<uint8_t*>(kov_pool_alloc(file, bytes));
  if (table == nullptr) return false;
  for (uint32_t i = 0; i < eh.e_shnum; i++)
    C::encode_section_header(file, d->section_headers[i], table + uint64_t{i} * C::SECTION_HEADER);
  return seek_to(file, eh.e_shoff) && write_all(file, table, bytes);
}

// Writes at the current file position without seeking, so the caller has to position the file
// first. Returns 0 on success and -1 on failure.
template <class C> int write_segment_headers(kov_file* file, const elf_segment_header* headers, unsigned count) {
  // All headers are checked before the first is written, so one that does not fit leaves no
  // partial table behind.
  for (unsigned i = 0; i < count; i++) {
    const elf_segment_header& p = headers[i];
    if (!fits_class(C::IS32, p.p_offset) || !fits_class(C::IS32, p.p_filesz) || !fits_class(C::IS32, p.p_memsz)) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return -1;
    }
  }
  // Sized for the larger ELF64 record; ELF32 uses the first 32 bytes.
  uint8_t raw[56];
  for (unsigned i = 0; i < count; i++) {
    C::encode_segment_header(file, &headers[i], raw);
    if (!write_all(file, raw, C::SEGMENT_HEADER)) return -1;
  }
  return 0;
}

// Feeds what identifies the file's contents, leaving out the positions that only the layout chose.
template <class C> bool feed_checksum(kov_file* file, elf_checksum_consumer consumer, void* argument) {
  elf_file_data* d = elf_data(file);
  // Works on a copy, so zeroing the two table offsets does not disturb the header that will be
  // written.
  elf_file_header eh = d->header;
  eh.e_phoff = 0;
  eh.e_shoff = 0;
  uint8_t raw[64];
  C::encode_file_header(file, &eh, raw);
  consumer(raw, C::FILE_HEADER, argument);
  for (uint32_t i = 0; d->segment_headers != nullptr && i < d->header.e_phnum; i++) {
    C::encode_segment_header(file, &d->segment_headers[i], raw);
    consumer(raw, C::SEGMENT_HEADER, argument);
  }
  for (uint32_t i = 0; d->section_headers != nullptr && i < d->section_count; i++) {
    elf_section_header h = *d->section_headers[i];
    h.sh_offset = 0;
    C::encode_section_header(file, &h, raw);
    consumer(raw, C::SECTION_HEADER, argument);
    if (h.sh_type == elf::SHT_NOBITS) continue;
    const elf_section_header* real = d->section_headers[i];
    // Contents held by the header come first, then those held in memory by the section, and the
    // file is read only when neither exists. The length is taken from the real header in each
    // case.
    if (real->contents != nullptr) {
      consumer(real->contents, real->sh_size, argument);
      continue;
    }
    kov_section* s = elf_section_for_index(file, i);
    if (s == nullptr) continue;
    if ((s->flags & KOV_SEC_IN_MEMORY) != 0 && s->contents != nullptr) {
      consumer(s->contents, real->sh_size, argument);
      continue;
    }
    // Reached when the section is not marked in memory, or is marked but has no contents; the mark
    // is dropped before the read. The buffer that the read returns is freed here after use.
    s->flags &= ~KOV_SEC_IN_MEMORY;
    uint8_t* contents = nullptr;
    if (kov_read_whole_section(file, s, &contents) && contents != nullptr) {
      consumer(contents, real->sh_size, argument);
      std::free(contents);
    }
  }
  return true;
}

}  // namespace

// The exported functions from here to the checksum pair only bind a template to its class.
void kov_elf64_write_relocs(kov_file* file, kov_section* section, void* failed) {
  write_relocs<elf64_writer>(file, section, failed);
}
void kov_elf32_write_relocs(kov_file* file, kov_section* section, void* failed) {
  write_relocs<elf32_writer>(file, section, failed);
}
bool elf64_write_headers(kov_file* file) { return write_headers<elf64_writer>(file); }
bool elf32_write_headers(kov_file* file) { return write_headers<elf32_writer>(file); }
int elf64_write_segment_headers(kov_file* file, const elf_segment_header* headers, unsigned count) {
  return write_segment_headers<elf64_writer>(file, headers, count);
}
int elf32_write_segment_headers(kov_file* file, const elf_segment_header* headers, unsigned count) {
  return write_segment_headers<elf32_writer>(file, headers, count);
}
bool elf64_feed_checksum(kov_file* file, elf_checksum_consumer consumer, void* argument) {
  return feed_checksum<elf64_writer>(file, consumer, argument);
}
bool elf32_feed_checksum(kov_file* file, elf_checksum_consumer consumer, void* argument) {
  return feed_checksum<elf32_writer>(file, consumer, argument);
}

// Gives the section its file position and returns where the next one may start. With offset 0x1234
// and alignment 16 the sum is 0x1243, which rounds down to 0x1240. The division also works for
// alignments that are not powers of two.
uint64_t elf_place_section_header(elf_section_header* header, uint64_t offset, bool align) {
  if (align && header->sh_addralign > 1) {
    uint64_t a = header->sh_addralign;
    uint64_t rounded;
    if (__builtin_add_overflow(offset, a - 1, &rounded))
      offset = ~uint64_t{0};
    else
      offset = rounded / a * a;
  }
  header->sh_offset = offset;
  if (header->section != nullptr) header->section->file_pos = static_cast<int64_t>(offset);
  // A NOBITS section occupies no file space, so the next section may start at the same offset.
  return header->sh_type == elf::SHT_NOBITS ? offset : offset + header->sh_size;
}

elf_segment_header* elf_segment_of_section(kov_file* file, const kov_section* section) {
  elf_file_data* d = elf_data(file);
  if (d->output == nullptr || d->segment_headers == nullptr) return nullptr;
  elf_segment_header* p = d->segment_headers;
  // The segment map and the header array are walked in step, so they must have the same order and
  // length. A section that lies in several segments yields the first of them in map order.
  for (elf_segment_plan* m = d->output->segment_map; m != nullptr; m = m->next, p++)
    for (uint32_t i = m->section_count; i-- > 0;)
      if (m->sections[i] == section) return p;
  return nullptr;
}

// Returns a plan for exactly one section without linking it into the segment map; that is left to
// the caller.
elf_segment_plan* elf_make_dynamic_segment(kov_file* file, kov_section* section) {
  elf_segment_plan* m = elf_new_segment_plan(file, 1);
  if (m == nullptr) return nullptr;
  m->p_type = elf::PT_DYNAMIC;
  m->section_count = 1;
  m->sections[0] = section;
  return m;
}

const char* elf_segment_type_name(uint32_t p_type) {
  struct name_row {
    uint32_t type;
    const char* name;
  };
  static constexpr name_row NAMES[] = {
      {elf::PT_NULL, "NULL"},       {elf::PT_LOAD, "LOAD"},    {elf::PT_DYNAMIC, "DYNAMIC"},
      {elf::PT_INTERP, "INTERP"},   {elf::PT_NOTE, "NOTE"},    {elf::PT_SHLIB, "SHLIB"},
      {elf::PT_PHDR, "PHDR"},       {elf::PT_TLS, "TLS"},      {elf::PT_ZUL_EH_FRAME, "EH_FRAME"},
      {elf::PT_ZUL_STACK, "STACK"}, {elf::PT_ZUL_RELRO, "RELRO"},
  };
  for (const name_row& row : NAMES)
    if (row.type == p_type) return row.name;
  // Null means that the type is not in the table, so a printer has to provide its own text for it.
  return nullptr;
}
