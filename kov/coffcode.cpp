// Generic COFF code: the external record conversions, the object probe, the section hooks and flags, and the
// writer of objects and images: layout, section headers, relocations and the file and optional headers.
#include "kov/coff.h"
#include "kov/kov-internal.h"
#include "kov/kov-link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Field access in the file's header byte order.
uint64_t get16(kov_file* f, const uint8_t* p) { return f->target->load_header_u16(p); }
uint64_t get32(kov_file* f, const uint8_t* p) { return f->target->load_header_u32(p); }
// The stores take a 64-bit value for a 16-bit or 32-bit field, so a value that may be wider has to
// be checked before it gets here: coff_section_header_out tests its counts against 0xffff, and the
// layout tests file positions with coff_position_fits.
void put16(kov_file* f, uint64_t v, uint8_t* p) { f->target->store_header_16(v, p); }
void put32(kov_file* f, uint64_t v, uint8_t* p) { f->target->store_header_32(v, p); }

// Compared with memcmp and written with memcpy, not through the header accessors, so the target's
// byte order has no effect on it.
constexpr uint8_t BIGOBJ_CLASS_ID[16] = {0xc7, 0xa1, 0xba, 0xd1, 0xee, 0xba, 0xa9, 0x4b,
                                         0xaf, 0x20, 0xfa, 0xf6, 0x6a, 0xa4, 0xdc, 0xb8};

// Decides which layout the bytes of an aux entry have, so the readers and the writers must share
// this test. A static symbol of type 0 carries a section definition; a static symbol with a
// nonzero type, such as a static function, falls through to the symbol form.
bool is_section_definition(uint8_t storage_class, uint16_t type) {
  return (storage_class == C_STAT || storage_class == C_HIDDEN || storage_class == C_LINE) && type == 0;
}
bool is_tag_class(uint8_t storage_class) {
  return storage_class == C_STRTAG || storage_class == C_UNTAG || storage_class == C_ENTAG;
}

// The symbol form of an aux entry, shared by the plain and the PE conversions.
void symbol_aux_in(kov_file* f, const uint8_t* ext, uint16_t type, uint8_t storage_class,
                   coff_internal_aux_entry* in) {
  in->symbol.tag_index = static_cast<uint32_t>(get32(f, ext));
  // Bytes 8 to 15 have two layouts: functions, tags, blocks and C_FCN symbols keep two 32-bit
  // values there, other symbols four 16-bit array dimensions. The entry itself does not say which
  // it is, so the type and class passed in must be those of the symbol that owns it.
  if (coff_is_function_type(type) || is_tag_class(storage_class) || storage_class == C_BLOCK ||
      storage_class == C_FCN) {
    in->symbol.line_pointer = get32(f, ext + 8);
    in->symbol.end_index = static_cast<uint32_t>(get32(f, ext + 12));
  } else {
    for (unsigned i = 0; i < 4; ++i) in->symbol.dimensions[i] = static_cast<uint16_t>(get16(f, ext + 8 + 2 * i));
  }
  // Bytes 4 to 7 are decided by the function type alone, apart from the choice above: a tag or
  // block has an end index at offset 12 but still a 16-bit line and a 16-bit size here.
  if (coff_is_function_type(type)) {
    in->symbol.total_size = static_cast<uint32_t>(get32(f, ext + 4));
  } else {
    in->symbol.line = static_cast<uint16_t>(get16(f, ext + 4));
    in->symbol.size = static_cast<uint16_t>(get16(f, ext + 6));
  }
  in->symbol.tv_index = static_cast<uint16_t>(get16(f, ext + 16));
}

// Tests the same conditions as symbol_aux_in in the same way; if the two drift apart, a value
// written as one 32-bit word would be read back as two 16-bit ones.
void symbol_aux_out(kov_file* f, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                    uint8_t* ext) {
  put32(f, in->symbol.tag_index, ext);
  if (coff_is_function_type(type) || is_tag_class(storage_class) || storage_class == C_BLOCK ||
      storage_class == C_FCN) {
    put32(f, in->symbol.line_pointer, ext + 8);
    put32(f, in->symbol.end_index, ext + 12);
  } else {
    for (unsigned i = 0; i < 4; ++i) put16(f, in->symbol.dimensions[i], ext + 8 + 2 * i);
  }
  if (coff_is_function_type(type)) {
    put32(f, in->symbol.total_size, ext + 4);
  } else {
    put16(f, in->symbol.line, ext + 4);
    put16(f, in->symbol.size, ext + 6);
  }
  put16(f, in->symbol.tv_index, ext + 16);
}

void file_aux_in(kov_file* f, const uint8_t* ext, unsigned length, coff_internal_aux_entry* in) {
  // A first byte of zero marks a name kept in the string table, with its offset in bytes 4 to 7.
  // An inline name is copied as it stands with no terminator added, so a name that fills the field
  // has none.
  if (ext[0] != 0) {
    std::memcpy(in->file.name, ext, length);
  } else {
    in->file.offset = static_cast<uint32_t>(get32(f, ext + 4));
  }
}

// In the offset form just the first eight bytes are written, so the caller must have cleared the
// entry before, as coff_aux_out does.
void file_aux_out(kov_file* f, const coff_internal_aux_entry* in, unsigned length, uint8_t* ext) {
  if (in->file_name_inline()) {
    std::memcpy(ext, in->file.name, length);
  } else {
    put32(f, 0, ext);
    put32(f, in->file.offset, ext + 4);
  }
}

// The name field holds either eight inline bytes or, when its first byte is zero, a string-table
// offset in its second word. Both members are set in either case, so a reused structure keeps
// nothing of an earlier name. An inline name of eight characters has no terminator.
void symbol_name_in(const uint8_t* ext, kov_file* f, coff_internal_symbol* in) {
  if (ext[0] == 0) {
    std::memset(in->short_name, 0, sizeof in->short_name);
    in->name_offset = get32(f, ext + 4);
  } else {
    std::memcpy(in->short_name, ext, 8);
    in->name_offset = 0;
  }
}

void symbol_name_out(kov_file* f, const coff_internal_symbol* in, uint8_t* ext) {
  if (in->name_in_strings()) {
    put32(f, 0, ext);
    put32(f, in->name_offset, ext + 4);
  } else {
    std::memcpy(ext, in->short_name, 8);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// File headers

void coff_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in) {
  in->machine = static_cast<uint16_t>(get16(file, ext));
  in->section_count = static_cast<uint32_t>(get16(file, ext + 2));
  in->time_stamp = static_cast<uint32_t>(get32(file, ext + 4));
  in->symbol_table_pos = get32(file, ext + 8);
  in->symbol_count = static_cast<uint32_t>(get32(file, ext + 12));
  in->optional_header_size = static_cast<uint16_t>(get16(file, ext + 16));
  in->flags = static_cast<uint16_t>(get16(file, ext + 18));
}

// PE readers take a symbol count without a symbol table as no symbols (and no local symbols).
void pe_object_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in) {
  coff_file_header_in(file, ext, in);
  // The count has to go before coff_probe_finish sees the header, which would otherwise mark the
  // file with KOV_FILE_HAS_SYMS and pass the count on to the file data. COFF_F_LSYMS keeps it from
  // setting KOV_FILE_HAS_LOCALS as well.
  if (in->symbol_count != 0 && in->symbol_table_pos == 0) {
    in->symbol_count = 0;
    in->flags |= COFF_F_LSYMS;
  }
}

// The section count goes into a 16-bit field here, while the big-object header has 32 bits for it.
// The limit is enforced earlier, by number_sections_in_order against the max_sections of the
// hooks.
unsigned coff_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext) {
  put16(file, in->machine, ext);
  put16(file, in->section_count, ext + 2);
  put32(file, in->time_stamp, ext + 4);
  put32(file, in->symbol_table_pos, ext + 8);
  put32(file, in->symbol_count, ext + 12);
  put16(file, in->optional_header_size, ext + 16);
  put16(file, in->flags, ext + 18);
  return coff_hooks(file)->file_header_size;
}

// A big-object header with wrong signatures gets an optional-header size that no family accepts.
void coff_bigobj_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in) {
  in->machine = static_cast<uint16_t>(get16(file, ext + 6));
  in->time_stamp = static_cast<uint32_t>(get32(file, ext + 8));
  in->section_count = static_cast<uint32_t>(get32(file, ext + 44));
  in->symbol_table_pos = get32(file, ext + 48);
  in->symbol_count = static_cast<uint32_t>(get32(file, ext + 52));
  in->optional_header_size = 0;
  in->flags = 0;
  bool valid = get16(file, ext) == 0 && get16(file, ext + 2) == 0xffff && get16(file, ext + 4) == 2 &&
               std::memcmp(ext + 12, BIGOBJ_CLASS_ID, sizeof BIGOBJ_CLASS_ID) == 0;
  // This function returns nothing, so it reports a mismatch through the size: coff_probe_object
  // compares it with the optional_header_size of the family, finds 0xffff too large and ends with
  // KOV_ERR_WRONG_FORMAT.
  if (!valid) in->optional_header_size = 0xffff;
}

unsigned coff_bigobj_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext) {
  // Bytes 28 to 43, between the class identifier and the section count, are not set below and must
  // come out as zero.
  std::memset(ext, 0, COFF_BIGOBJ_FILE_HEADER_SIZE);
  put16(file, 0, ext);
  put16(file, 0xffff, ext + 2);
  put16(file, 2, ext + 4);
  put16(file, in->machine, ext + 6);
  put32(file, in->time_stamp, ext + 8);
  std::memcpy(ext + 12, BIGOBJ_CLASS_ID, sizeof BIGOBJ_CLASS_ID);
  put32(file, in->section_count, ext + 44);
  put32(file, in->symbol_table_pos, ext + 48);
  put32(file, in->symbol_count, ext + 52);
  return coff_hooks(file)->file_header_size;
}

// Eight fields in 28 bytes, at offsets that coff_aout_header_out repeats: a change to one function
// has to be made in the other.
void coff_aout_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in) {
  in->magic = static_cast<uint16_t>(get16(file, ext));
  in->version_stamp = static_cast<uint16_t>(get16(file, ext + 2));
  in->text_size = get32(file, ext + 4);
  in->data_size = get32(file, ext + 8);
  in->bss_size = get32(file, ext + 12);
  in->entry = get32(file, ext + 16);
  in->text_start = get32(file, ext + 20);
  in->data_start = get32(file, ext + 24);
}

unsigned coff_aout_header_out(kov_file* file, coff_internal_optional_header* in, uint8_t* ext) {
  put16(file, in->magic, ext);
  put16(file, in->version_stamp, ext + 2);
  put32(file, in->text_size, ext + 4);
  put32(file, in->data_size, ext + 8);
  put32(file, in->bss_size, ext + 12);
  put32(file, in->entry, ext + 16);
  put32(file, in->text_start, ext + 20);
  put32(file, in->data_start, ext + 24);
  return COFF_AOUT_HEADER_SIZE;
}

// ---------------------------------------------------------------------------------------------------------------
// Section headers

void coff_section_header_in(kov_file* file, const uint8_t* ext, coff_internal_section_header* in) {
  // The eight bytes are kept raw and may lack a terminator. Whether they are the name itself or a
  // slash and an offset into the string table is decided later, in section_name.
  std::memcpy(in->name, ext, 8);
  in->physical_address = get32(file, ext + 8);
  in->virtual_address = get32(file, ext + 12);
  in->size = get32(file, ext + 16);
  in->raw_data_pos = get32(file, ext + 20);
  in->reloc_pos = get32(file, ext + 24);
  in->line_pos = get32(file, ext + 28);
  // The field holds 16 bits. A PE section with more relocations sets a flag instead, and
  // coff_set_alignment_hook then replaces this count with the real one.
  in->reloc_count = static_cast<uint32_t>(get16(file, ext + 32));
  in->line_count = static_cast<uint32_t>(get16(file, ext + 34));
  in->flags = static_cast<uint32_t>(get32(file, ext + 36));
}

// PE section addresses are relative to the image base; an uninitialised section's size is its virtual size.
void pe_object_section_header_in(kov_file* file, const uint8_t* ext, coff_internal_section_header* in) {
  coff_section_header_in(file, ext, in);
  // An address of zero stays zero. Otherwise 0x1000 with an image base of 0x400000 becomes
  // 0x401000. For PE32 the sum is cut to 32 bits, so a base of 0xfffff000 and an address of 0x2000
  // give 0x1000, not 0x100001000.
  if (in->virtual_address != 0) {
    // The base comes from the PE file data, so make_file_data has to run before the section
    // headers are read, as it does in coff_probe_finish. Without file data the address stays
    // relative.
    uint64_t base = file->format_data != nullptr ? pe_data(file)->pe_header.image_base : 0;
    in->virtual_address += base;
    if (coff_hooks(file)->optional_header_size == PE32_OPTIONAL_HEADER_SIZE) in->virtual_address &= 0xffffffffu;
  }
  if (in->physical_address != 0 && (in->flags & STYP_BSS) != 0) in->size = in->physical_address;
}

unsigned coff_section_header_out(kov_file* file, coff_internal_section_header* in, uint8_t* ext) {
  std::memcpy(ext, in->name, 8);
  put32(file, in->physical_address, ext + 8);
  put32(file, in->virtual_address, ext + 12);
  put32(file, in->size, ext + 16);
  put32(file, in->raw_data_pos, ext + 20);
  put32(file, in->reloc_pos, ext + 24);
  put32(file, in->line_pos, ext + 28);
  put32(file, in->flags, ext + 36);
  // Nine zeroed bytes give the name a terminator for the messages below, since a name of eight
  // characters has none in the header.
  char name[9] = {};
  std::memcpy(name, in->name, 8);
  // The two counts overflow differently. Too many line numbers are cut to 0xffff with a warning
  // and the header still counts as written; too many relocations return zero, which makes
  // write_section_header fail. A count of exactly 0xffff passes both tests.
  if (in->line_count <= 0xffff) {
    put16(file, in->line_count, ext + 34);
  } else {
    kov_report_error("%pB: warning: %s: line number overflow: 0x%lx > 0xffff", file, name,
                     static_cast<unsigned long>(in->line_count));
    put16(file, 0xffff, ext + 34);
  }
  if (in->reloc_count <= 0xffff) {
    put16(file, in->reloc_count, ext + 32);
    return COFF_SECTION_HEADER_SIZE;
  }
  kov_report_error("%pB: %s: reloc overflow: 0x%lx > 0xffff", file, name, static_cast<unsigned long>(in->reloc_count));
  kov_set_error(KOV_ERR_TRUNCATED);
  put16(file, 0xffff, ext + 32);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols, aux entries, relocations, line numbers

void coff_symbol_in(kov_file* file, const uint8_t* ext, coff_internal_symbol* in) {
  symbol_name_in(ext, file, in);
  in->value = get32(file, ext + 8);
  // The signed cast matters: 0xffff must become -1 and 0xfffe -2, the special section numbers for
  // absolute and debugging symbols, instead of 65535 and 65534.
  in->section_number = static_cast<int16_t>(get16(file, ext + 12));
  in->type = static_cast<uint16_t>(get16(file, ext + 14));
  in->storage_class = ext[16];
  in->aux_count = ext[17];
}

unsigned coff_symbol_out(kov_file* file, coff_internal_symbol* in, uint8_t* ext) {
  symbol_name_out(file, in, ext);
  put32(file, in->value, ext + 8);
  put16(file, static_cast<uint16_t>(in->section_number), ext + 12);
  put16(file, in->type, ext + 14);
  ext[16] = in->storage_class;
  ext[17] = in->aux_count;
  return COFF_SYMBOL_SIZE;
}

void coff_bigobj_symbol_in(kov_file* file, const uint8_t* ext, coff_internal_symbol* in) {
  symbol_name_in(ext, file, in);
  in->value = get32(file, ext + 8);
  // The section number takes four bytes here instead of two, which moves the type, class and aux
  // count two bytes on and makes the entry 20 bytes long instead of 18. It is signed as well, so
  // 0xffffffff becomes -1.
  in->section_number = static_cast<int32_t>(get32(file, ext + 12));
  in->type = static_cast<uint16_t>(get16(file, ext + 16));
  in->storage_class = ext[18];
  in->aux_count = ext[19];
}

unsigned coff_bigobj_symbol_out(kov_file* file, coff_internal_symbol* in, uint8_t* ext) {
  symbol_name_out(file, in, ext);
  put32(file, in->value, ext + 8);
  put32(file, static_cast<uint32_t>(in->section_number), ext + 12);
  put16(file, in->type, ext + 16);
  ext[18] = in->storage_class;
  ext[19] = in->aux_count;
  return COFF_BIGOBJ_SYMBOL_SIZE;
}

// The section-definition form of an aux entry; the PE forms add checksum, associated section and selection.
void coff_section_aux_in(kov_file* file, const uint8_t* ext, bool pe, coff_internal_aux_entry* in) {
  // The first eight bytes are common to both forms. With pe false the checksum, associated section
  // and selection are left as the caller set them; coff_aux_in and coff_bigobj_aux_in clear the
  // entry before they call this.
  in->section.length = static_cast<uint32_t>(get32(file, ext));
  in->section.reloc_count = static_cast<uint16_t>(get16(file, ext + 4));
  in->section.line_count = static_cast<uint16_t>(get16(file, ext + 6));
  if (!pe) return;
  in->section.checksum = static_cast<uint32_t>(get32(file, ext + 8));
  in->section.associated = static_cast<uint16_t>(get16(file, ext + 12));
  in->section.selection = ext[14];
}

void coff_section_aux_out(kov_file* file, const coff_internal_aux_entry* in, bool pe, uint8_t* ext) {
  put32(file, in->section.length, ext);
  put16(file, in->section.reloc_count, ext + 4);
  put16(file, in->section.line_count, ext + 6);
  if (!pe) return;
  put32(file, in->section.checksum, ext + 8);
  put16(file, in->section.associated, ext + 12);
  ext[14] = in->section.selection;
}

void coff_aux_in(kov_file* file, const uint8_t* ext, uint16_t type, uint8_t storage_class, unsigned,
                 unsigned, coff_internal_aux_entry* in) {
  *in = {};
  // The same bytes have three meanings, chosen by the class and type of the symbol before the
  // entry. The clearing above makes the fields of the forms not chosen read as empty instead of as
  // leftovers from an earlier entry.
  if (storage_class == C_FILE) {
    file_aux_in(file, ext, coff_hooks(file)->file_name_length, in);
  } else if (is_section_definition(storage_class, type)) {
    coff_section_aux_in(file, ext, false, in);
  } else {
    symbol_aux_in(file, ext, type, storage_class, in);
  }
}

unsigned coff_aux_out(kov_file* file, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                      unsigned, unsigned, uint8_t* ext) {
  // Needed because a file name given by offset and a plain section definition each write just the
  // first eight bytes; without it the rest of the entry would carry whatever the buffer held into
  // the file.
  std::memset(ext, 0, COFF_SYMBOL_SIZE);
  if (storage_class == C_FILE) {
    file_aux_out(file, in, coff_hooks(file)->file_name_length, ext);
  } else if (is_section_definition(storage_class, type)) {
    coff_section_aux_out(file, in, false, ext);
  } else {
    symbol_aux_out(file, in, type, storage_class, ext);
  }
  return COFF_SYMBOL_SIZE;
}

// Each big-object file aux entry keeps its own 20 name bytes; the symbol reader joins them into one name.
void coff_bigobj_aux_in(kov_file* file, const uint8_t* ext, uint16_t type, uint8_t storage_class, unsigned,
                        unsigned, coff_internal_aux_entry* in) {
  *in = {};
  if (storage_class == C_FILE) {
    std::memcpy(in->file.name, ext, COFF_BIGOBJ_SYMBOL_SIZE);
    in->file.offset = static_cast<uint32_t>(get32(file, ext + 4));
  } else if (is_section_definition(storage_class, type)) {
    coff_section_aux_in(file, ext, true, in);
  } else {
    in->symbol.tag_index = static_cast<uint32_t>(get32(file, ext));
  }
}

unsigned coff_bigobj_aux_out(kov_file* file, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                             unsigned, unsigned, uint8_t* ext) {
  std::memset(ext, 0, COFF_BIGOBJ_SYMBOL_SIZE);
  if (storage_class == C_FILE) {
    // A name in the string table is written in the form the big-object reader takes it: a zero word, the offset.
    if (in->file_name_inline()) {
      std::memcpy(ext, in->file.name, COFF_BIGOBJ_SYMBOL_SIZE);
    } else {
      put32(file, 0, ext);
      put32(file, in->file.offset, ext + 4);
    }
  } else if (is_section_definition(storage_class, type)) {
    coff_section_aux_out(file, in, true, ext);
  } else {
    put32(file, in->symbol.tag_index, ext);
    put32(file, 1, ext + 4);
  }
  return COFF_BIGOBJ_SYMBOL_SIZE;
}

// In the first entry of an overflowing PE section the address field holds a relocation count
// instead of an address; coff_set_alignment_hook reads that entry with this same conversion.
void coff_reloc_in(kov_file* file, const uint8_t* ext, coff_internal_reloc* in) {
  in->address = get32(file, ext);
  // Signed, because an index of -1 stands for the absolute section: write_relocations stores it
  // for that section's symbol.
  in->symbol_index = static_cast<int32_t>(get32(file, ext + 4));
  in->type = static_cast<uint16_t>(get16(file, ext + 8));
}

unsigned coff_reloc_out(kov_file* file, const coff_internal_reloc* in, uint8_t* ext) {
  put32(file, in->address, ext);
  put32(file, static_cast<uint32_t>(in->symbol_index), ext + 4);
  put16(file, in->type, ext + 8);
  return COFF_RELOC_SIZE;
}

void coff_line_in(kov_file* file, const uint8_t* ext, coff_internal_line_number* in) {
  in->address = get32(file, ext);
  in->line = static_cast<uint32_t>(get16(file, ext + 4));
}

unsigned coff_line_out(kov_file* file, const coff_internal_line_number* in, uint8_t* ext) {
  put32(file, in->address, ext);
  put16(file, in->line, ext + 4);
  return COFF_LINE_SIZE;
}

// ---------------------------------------------------------------------------------------------------------------
// Machines of the two processor families

namespace {

// The check_magic and arch_from_header functions of a family search the same list, so a machine
// number added here is accepted by the probe and gets its architecture in one step.
constexpr uint16_t amd64_machines[] = {0x8664, 0xc020, 0x2ba0, 0xfd1d, 0x9ff7};
constexpr uint16_t i386_machines[] = {0x14c, 0x154, 0x175, 0x10d, 0x18df, 0x7a35, 0xac88, 0x4708};

template <size_t N>
bool listed(const uint16_t (&machines)[N], uint16_t machine) {
  for (uint16_t m : machines)
    if (m == machine) return true;
  return false;
}

}  // namespace

// The address of this function also serves as the mark of the family: is_amd64_family compares the
// check_magic hook with it.
bool pe_amd64_check_magic(kov_file*, const coff_internal_file_header* h) { return listed(amd64_machines, h->machine); }
bool coff_i386_check_magic(kov_file*, const coff_internal_file_header* h) { return listed(i386_machines, h->machine); }

// Does not refuse a file: an unlisted machine gets the obscure architecture and the result is
// still true. Rejecting unknown machines is the work of check_magic, which coff_probe_object calls
// first.
bool pe_amd64_arch_from_header(kov_file* file, const coff_internal_file_header* h) {
  if (listed(amd64_machines, h->machine)) kov_arch_set_from_list(file, KOV_ARCH_I386, KOV_MACH_X86_64);
  else kov_arch_set_from_list(file, KOV_ARCH_OBSCURE, 0);
  return true;
}

bool coff_i386_arch_from_header(kov_file* file, const coff_internal_file_header* h) {
  if (listed(i386_machines, h->machine)) kov_arch_set_from_list(file, KOV_ARCH_I386, 0);
  else kov_arch_set_from_list(file, KOV_ARCH_OBSCURE, 0);
  return true;
}

// Two conditions must hold: the library has to know the architecture and machine, and the
// architecture set in the file must then be that of the i386 family. An unknown architecture
// passes once the first call has succeeded.
bool coff_choose_arch_mach(kov_file* file, kov_arch_number arch, uint32_t mach) {
  if (!kov_arch_set_from_list(file, arch, mach)) return false;
  return arch == KOV_ARCH_UNKNOWN || kov_file_arch(file) == KOV_ARCH_I386;
}

// ---------------------------------------------------------------------------------------------------------------
// Per-file data

void coff_fill_file_data(coff_file_data* data, const coff_internal_file_header* header, unsigned symbol_size,
                         unsigned aux_size, unsigned line_size) {
  data->symbol_table_pos = header->symbol_table_pos;
  // The masks split a type word into a four-bit base type and two-bit derivations above it. For
  // type 0x24 the base is 0x24 & 0xf = 4 and the first derivation is (0x24 & 0x30) >> 4 = 2;
  // shifting by 2 more brings up the next derivation.
  data->base_type_mask = 0xf;
  data->base_type_shift = 4;
  data->derived_type_mask = 0x30;
  data->derived_type_shift = 2;
  data->symbol_entry_size = symbol_size;
  data->aux_entry_size = aux_size;
  data->line_entry_size = line_size;
  data->file_time_stamp = header->time_stamp;
  // The upper limit for symbol numbers: write_relocations refuses an index that reaches it, and a
  // file written without symbols sets it to zero.
  data->index_map_size = static_cast<int32_t>(header->symbol_count);
  data->raw_symbol_count = header->symbol_count;
}

// The data comes zeroed from the file's own pool, so fields that coff_fill_file_data does not set,
// such as the cached tables, start out empty.
bool coff_new_file_data(kov_file* file) {
  auto* data = static_cast<coff_file_data*>(kov_pool_zalloc(file, sizeof(coff_file_data)));
  if (data == nullptr) return false;
  file->format_data = data;
  return true;
}

coff_file_data* coff_make_file_data(kov_file* file, const coff_internal_file_header* header,
                                    const coff_internal_optional_header*) {
  if (!coff_new_file_data(file)) return nullptr;
  coff_backend_hooks* r = coff_hooks(file);
  coff_fill_file_data(coff_data(file), header, r->symbol_size, r->aux_size, r->line_size);
  return coff_data(file);
}

coff_file_data* pe_object_make_file_data(kov_file* file, const coff_internal_file_header* header,
                                         const coff_internal_optional_header*) {
  if (!pe_new_file_data(file)) return nullptr;
  pe_file_data* pe = pe_data(file);
  coff_fill_file_data(&pe->coff, header, COFF_SYMBOL_SIZE, COFF_SYMBOL_SIZE, COFF_LINE_SIZE);
  // Kept for a later write: fill_file_header looks here for the large-address-aware flag and
  // carries it over into a written image.
  pe->header_flags_read = header->flags;
  pe->is_dll = (header->flags & PE_F_DLL) != 0;
  std::memcpy(pe->dos_stub, header->dos_stub, sizeof pe->dos_stub);
  // The header bit says that debugging information was stripped, so its absence sets the file
  // flag. The change is undone by coff_probe_finish when the probe fails later.
  if ((header->flags & PE_F_DEBUG_STRIPPED) == 0) file->flags |= KOV_FILE_HAS_DEBUG;
  return &pe->coff;
}

// ---------------------------------------------------------------------------------------------------------------
// The probe

namespace {

// Whether count bytes from position lie inside the file (or member). A file of unknown size may not make a reader
// allocate more than the library's limit for unsized reads.
bool bytes_in_file(kov_file* file, uint64_t position, uint64_t count) {
  uint64_t size = kov_io_file_size(file);
  // A size of zero means that the size is unknown, not that the file is empty, so the range cannot
  // be tested and only the amount is limited.
  if (size == 0) {
    if (count > KOV_MAX_UNSIZED_ALLOCATION) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
    return true;
  }
  // The subtraction comes after position > size has been ruled out, so nothing wraps, as position
  // + count could. With a size of 1000 and a position of 900, a count of 100 passes and 101 is
  // refused.
  if (position > size || count > size - position) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  return true;
}

// Turns errors such as a short read into a plain format mismatch, but leaves a system error
// standing, since that says nothing about the format of the file.
kov_probe_cleanup_fn not_this_format() {
  if (kov_last_error() != KOV_ERR_SYSTEM_CALL) kov_set_error(KOV_ERR_WRONG_FORMAT);
  return nullptr;
}

// A short read counts as failure just like an error, so callers never go on with a partly filled
// buffer.
bool read_exactly(kov_file* file, void* buffer, uint64_t count) {
  return kov_io_read(buffer, count, file) == static_cast<int64_t>(count);
}

}  // namespace

bool coff_bytes_in_file(kov_file* file, uint64_t position, uint64_t count) {
  return bytes_in_file(file, position, count);
}

kov_probe_cleanup_fn coff_probe_object(kov_file* file) {
  coff_backend_hooks* r = coff_hooks(file);
  // Sized for the big-object header, the largest this probe reads: the file_header_size of the
  // hooks must not exceed it.
  uint8_t ext[COFF_BIGOBJ_FILE_HEADER_SIZE];
  uint64_t size = kov_io_file_size(file);
  if (size != 0 && size < r->file_header_size) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return not_this_format();
  }
  if (!read_exactly(file, ext, r->file_header_size)) return not_this_format();
  coff_internal_file_header header{};
  r->file_header_in(file, ext, &header);
  // The size test also bounds the read into optional_ext below: the header cannot be longer than
  // the optional_header_size of the hooks, which in turn must not exceed
  // PE32PLUS_OPTIONAL_HEADER_SIZE.
  if (!r->check_magic(file, &header) || header.optional_header_size > r->optional_header_size) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  // Without an optional header there is no entry point, and coff_probe_finish then takes the start
  // address as zero.
  if (header.optional_header_size == 0) return coff_probe_finish(file, header.section_count, &header, nullptr);
  if (!bytes_in_file(file, r->file_header_size, header.optional_header_size)) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  // Zeroed because the file may hold a shorter optional header than the family's full one; the
  // conversion then finds zeros in the missing fields instead of stray stack bytes.
  uint8_t optional_ext[PE32PLUS_OPTIONAL_HEADER_SIZE] = {};
  if (!read_exactly(file, optional_ext, header.optional_header_size)) return nullptr;
  coff_internal_optional_header optional{};
  r->optional_header_in(file, optional_ext, &optional);
  return coff_probe_finish(file, header.section_count, &header, &optional);
}

namespace {

// The section's name: a slash and a decimal string-table offset name a long name; anything else is the header's
// eight bytes. Null when the string table cannot give the long name.
const char* section_name(kov_file* file, const coff_internal_section_header& h) {
  coff_backend_hooks* r = coff_hooks(file);
  // Setting the option to its present value changes nothing and serves as a question: a hook that
  // returns false, like coff_no_long_section_names, says that the family has no long names, and
  // the eight bytes are then taken literally.
  if (r->set_long_section_names(file, r->long_section_names) && h.name[0] == '/') {
    // A long name in the input turns long names on in the hooks record, so name_field can write
    // long names with the same record.
    r->set_long_section_names(file, 1);
    char digits[8] = {};
    std::memcpy(digits, h.name + 1, 7);
    char* end = nullptr;
    long offset = std::strtol(digits, &end, 10);
    // The digits must run to the end of the field: "/25" gives offset 25, while "/25x" stops at
    // the x and is kept as a literal name. At most seven digits fit after the slash.
    if (*end == '\0' && offset >= 0) {
      const char* strings = coff_read_strings(file);
      if (strings == nullptr) return nullptr;
      if (static_cast<uint64_t>(offset) + 2 >= coff_data(file)->string_table_size) return nullptr;
      return coff_copy_name(file, strings + offset, std::strlen(strings + offset));
    }
  }
  return coff_copy_name(file, h.name, 8);
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Debugging sections stored compressed are prepared for reading, or compressed on reading when asked.
bool prepare_compressed_debug_section(kov_file* file, kov_section* section) {
  const char* name = section->name;
  size_t length = std::strlen(name);
  if ((section->flags & KOV_SEC_DEBUGGING) == 0) return true;
  // The lengths demand at least one character after the prefix, so a section named just ".debug_"
  // is left alone.
  if (!((length > 7 && starts_with(name, ".debug_")) || (length > 8 && starts_with(name, ".zdebug_")))) return true;
  if (kov_section_is_compressed(file, section)) {
    if ((file->flags & KOV_FILE_DECOMPRESS) != 0) {
      if (!kov_init_section_decompress_status(file, section)) {
        kov_report_error("%pB: unable to initialize decompress status for section %s", file, name);
        return false;
      }
      if (name[1] == 'z') {
        // The new name is one character shorter, so length bytes hold it with its terminator. For
        // ".zdebug_info" length is 12: one byte for the dot and 11 copied from "debug_info" with
        // its terminator.
        char* renamed = static_cast<char*>(kov_pool_alloc(file, length));
        if (renamed == nullptr) return false;
        renamed[0] = '.';
        std::memcpy(renamed + 1, name + 2, length - 1);
        kov_section_rename(section, renamed);
      }
    }
  } else if ((file->flags & KOV_FILE_COMPRESS) != 0 && section->size != 0) {
    if (!kov_compress_section_on_read(file, section)) {
      kov_report_error("%pB: unable to initialize compress status for section %s", file, name);
      return false;
    }
    // The name changes only when the section really ended up compressed. ".debug_info" has 11
    // characters and needs 13 bytes: ".z", the 10 characters after its dot and the terminator.
    if (section->compress_status == KOV_COMPRESS_STATUS_COMPRESSED && name[1] != 'z') {
      char* renamed = static_cast<char*>(kov_pool_alloc(file, length + 2));
      if (renamed == nullptr) return false;
      std::memcpy(renamed, ".z", 2);
      std::memcpy(renamed + 2, name + 1, length);
      kov_section_rename(section, renamed);
    }
  }
  return true;
}

// Makes the section of one header; false on failure.
bool make_section_from_header(kov_file* file, const uint8_t* ext, uint32_t index) {
  coff_backend_hooks* r = coff_hooks(file);
  coff_internal_section_header h{};
  r->section_header_in(file, ext, &h);
  const char* name = section_name(file, h);
  if (name == nullptr) return false;
  // Names may repeat in a COFF file, as COMDAT sections often do, so a section is made even when
  // one of this name exists; target_index tells them apart.
  kov_section* s = kov_add_section_anyhow(file, name);
  if (s == nullptr) return false;
  s->vma = h.virtual_address;
  s->lma = h.physical_address;
  s->size = h.size;
  s->file_pos = static_cast<int64_t>(h.raw_data_pos);
  s->reloc_file_pos = static_cast<int64_t>(h.reloc_pos);
  s->reloc_count = h.reloc_count;
  // The relocation fields must be set before this call: on an overflow coff_set_alignment_hook
  // replaces the count and moves the file position past the first entry. It also replaces the LMA
  // set above, and it updates h, whose count decides KOV_SEC_RELOC below.
  r->set_section_alignment(file, s, &h);
  s->line_file_pos = static_cast<int64_t>(h.line_pos);
  s->line_count = h.line_count;
  // Must be set before the flags are read: for a COMDAT section handle_comdat finds the symbols of
  // this section by this number.
  s->target_index = static_cast<int32_t>(index);
  kov_section_flags flags = 0;
  bool supported = r->section_flags_from_header(file, &h, name, s, &flags);
  if ((flags & KOV_SEC_COFF_SHARED_LIBRARY) != 0) s->line_count = 0;
  if (h.reloc_count != 0) flags |= KOV_SEC_RELOC;
  if (h.raw_data_pos != 0) flags |= KOV_SEC_HAS_CONTENTS;
  // The flags are stored before the compression step because that step leaves a section alone
  // unless KOV_SEC_DEBUGGING is already set on it.
  kov_section_store_flags(s, flags);
  if (!prepare_compressed_debug_section(file, s)) return false;
  // Returned last, so a section with an unsupported flag is still completely set up, but the false
  // result ends the probe.
  return supported;
}

}  // namespace

kov_probe_cleanup_fn coff_probe_finish(kov_file* file, uint32_t section_count, coff_internal_file_header* header,
                                       coff_internal_optional_header* optional) {
  coff_backend_hooks* r = coff_hooks(file);
  // A probe that fails must leave the file as it found it, so the state changed below is kept here
  // and put back at the end. The sections are not restored but reset.
  void* saved_data = file->format_data;
  kov_file_flags saved_flags = file->flags;
  uint64_t saved_start = file->start_address;

  // Three of these header bits are negative: a set COFF_F_RELFLG, COFF_F_LNNO or COFF_F_LSYMS says
  // that relocations, line numbers or local symbols are missing, so a clear bit sets the file
  // flag.
  if ((header->flags & COFF_F_RELFLG) == 0) file->flags |= KOV_FILE_HAS_RELOC;
  if ((header->flags & COFF_F_EXEC) != 0) file->flags |= KOV_FILE_EXEC_P | KOV_FILE_D_PAGED;
  if ((header->flags & COFF_F_LNNO) == 0) file->flags |= KOV_FILE_HAS_LINENO;
  if ((header->flags & COFF_F_LSYMS) == 0) file->flags |= KOV_FILE_HAS_LOCALS;
  file->symbol_count = header->symbol_count;
  if (header->symbol_count != 0) file->flags |= KOV_FILE_HAS_SYMS;
  file->start_address = optional != nullptr ? optional->entry : 0;

  // The file data must exist before the sections are made: the PE header conversion takes the
  // image base from it, and long names and COMDAT symbols are read through its tables.
  coff_file_data* data = r->make_file_data(file, header, optional);
  bool ok = data != nullptr;
  if (ok) {
    // The product is formed in 64 bits and checked against the file before anything is allocated:
    // with 40-byte headers a claim of 0xffffffff sections would ask for about 170 GB.
    uint64_t table_size = uint64_t{section_count} * r->section_header_size;
    // The section table starts where the headers ended, so the steps before this line must leave
    // the file position there.
    int64_t position = kov_io_tell(file);
    uint8_t* table = nullptr;
    ok = position >= 0 && bytes_in_file(file, static_cast<uint64_t>(position), table_size);
    if (ok && table_size != 0) {
      table = static_cast<uint8_t*>(kov_pool_alloc(file, table_size));
      ok = table != nullptr && read_exactly(file, table, table_size);
    }
    ok = ok && r->arch_from_header(file, header);
    // Sections are numbered from 1, as symbols name them, while the table is indexed from 0. With
    // no sections the table stays null and the loop does not run.
    for (uint32_t i = 1; ok && i <= section_count; ++i)
      ok = make_section_from_header(file, table + uint64_t{i - 1} * r->section_header_size, i);
  }
  if (ok) {
    coff_release_cached_tables(file);
    return kov_no_cleanup;
  }
  // Saved first, because the clean-up calls may set an error of their own and the caller needs the
  // one that made the probe fail.
  kov_error_code code = kov_last_error();
  if (data != nullptr) {
    // The cached tables are reached through the file data, so they have to be released before the
    // pool takes that data back.
    coff_release_cached_tables(file);
    kov_pool_release_to(file, data);
  }
  kov_sections_reset(file);
  file->format_data = saved_data;
  file->flags = saved_flags;
  file->start_address = saved_start;
  kov_set_error(code);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// New sections

namespace {

constexpr unsigned NONE = 0xff;

// The lower and upper fields bound the start value in apply_alignment_rules; NONE means no bound.
// The power is an exponent, so 4 asks for 16 bytes. A compare length makes the rule a prefix rule:
// ".data" with 5 also matches ".data$x", while ".bss" with 0 matches that name alone.
struct alignment_rule {
  const char* name;
  unsigned compare;  // 0: the whole name
  unsigned lower;
  unsigned upper;
  unsigned power;
};

// Rows per family, tried in order; the first whose name matches decides.
constexpr alignment_rule amd64_pe_rules[] = {
    {".bss", 0, NONE, NONE, 4},     {".data", 5, NONE, NONE, 4},  {".rdata", 6, NONE, NONE, 4},
    {".text", 5, NONE, NONE, 4},    {".idata", 6, NONE, NONE, 2}, {".pdata", 0, NONE, NONE, 2},
    {".debug", 6, NONE, NONE, 0},   {".zdebug", 7, NONE, NONE, 0}, {".zul.linkonce.wi.", 17, NONE, NONE, 0},
    {".stabstr", 8, 1, NONE, 0},    {".stab", 5, 3, NONE, 2},     {".ctors", 0, 3, NONE, 2},
    {".dtors", 0, 3, NONE, 2},
};
// Differs from the amd64 object rules in having no ".zdebug" row, so such a section keeps the
// default alignment in an image.
constexpr alignment_rule amd64_pei_rules[] = {
    {".bss", 0, NONE, NONE, 4},   {".data", 5, NONE, NONE, 4},  {".rdata", 6, NONE, NONE, 4},
    {".text", 5, NONE, NONE, 4},  {".idata", 6, NONE, NONE, 2}, {".pdata", 0, NONE, NONE, 2},
    {".debug", 6, NONE, NONE, 0}, {".zul.linkonce.wi.", 17, NONE, NONE, 0},
    {".stabstr", 8, 1, NONE, 0},  {".stab", 5, 3, NONE, 2},     {".ctors", 0, 3, NONE, 2},
    {".dtors", 0, 3, NONE, 2},
};
// The i386 rules have no rows for code and data: ".text", ".data", ".rdata" and ".bss" keep the
// default_alignment_power of the hooks.
constexpr alignment_rule i386_pe_rules[] = {
    {".idata", 6, NONE, NONE, 2}, {".pdata", 0, NONE, NONE, 2},  {".debug", 6, NONE, NONE, 0},
    {".zdebug", 7, NONE, NONE, 0}, {".zul.linkonce.wi.", 17, NONE, NONE, 0},
    {".stabstr", 8, 1, NONE, 0},  {".stab", 5, 3, NONE, 2},      {".ctors", 0, 3, NONE, 2},
    {".dtors", 0, 3, NONE, 2},
};
constexpr alignment_rule i386_pei_rules[] = {
    {".idata", 6, NONE, NONE, 2}, {".pdata", 0, NONE, NONE, 2}, {".debug", 6, NONE, NONE, 0},
    {".zul.linkonce.wi.", 17, NONE, NONE, 0}, {".stabstr", 8, 1, NONE, 0},
    {".stab", 5, 3, NONE, 2},     {".ctors", 0, 3, NONE, 2},    {".dtors", 0, 3, NONE, 2},
};
// ".stabstr" has to stand before ".stab": the shorter prefix matches it too, and the first match
// ends the search.
constexpr alignment_rule plain_rules[] = {
    {".stabstr", 8, 1, NONE, 0},
    {".stab", 5, 3, NONE, 2},
    {".ctors", 0, 3, NONE, 2},
    {".dtors", 0, 3, NONE, 2},
};

template <size_t N>
void apply_alignment_rules(kov_section* section, const alignment_rule (&rules)[N]) {
  // With a start of 2, a lower bound of 1 is met, so ".stabstr" gets power 0. A lower bound of 3
  // is not met, so ".stab", ".ctors" and ".dtors" keep the alignment they have.
  constexpr unsigned start = 2;
  for (const alignment_rule& rule : rules) {
    bool match = rule.compare == 0 ? std::strcmp(section->name, rule.name) == 0
                                   : std::strncmp(section->name, rule.name, rule.compare) == 0;
    if (!match) continue;
    if ((rule.lower == NONE || rule.lower <= start) && (rule.upper == NONE || rule.upper >= start))
      section->alignment_power = rule.power;
    // A matching rule ends the search even when its bounds kept it from setting the power, so a
    // later row cannot act on a name that an earlier one covers.
    return;
  }
}

// The part of a new section's set-up that every COFF family shares: the section symbol and its raw entry.
bool start_section(kov_file* file, kov_section* section) {
  // Set before the rules run, so that it stays in force for each section that no rule changes.
  section->alignment_power = coff_hooks(file)->default_alignment_power;
  if (!kov_make_section_symbol(file, section)) return false;
  // The first entry is the section symbol; the others leave room for aux entries directly after
  // it, where definition_aux looks with raw + 1. Zeroed memory leaves is_symbol false in them.
  auto* raw = static_cast<coff_raw_entry*>(kov_pool_zalloc(file, 10 * sizeof(coff_raw_entry)));
  if (raw == nullptr) return false;
  raw->is_symbol = true;
  raw->symbol.type = 0;
  raw->symbol.storage_class = C_STAT;
  if (section->symbol != nullptr) {
    coff_canonical(section->symbol)->raw = raw;
    raw->canonical = coff_canonical(section->symbol);
  }
  return true;
}

// Works by the identity of the hook function, so a hooks record for amd64 must name
// pe_amd64_check_magic itself. Behind a wrapper the file would count as i386, with other alignment
// rules, underscore handling, machine number and optional-header magic.
bool is_amd64_family(kov_file* file) { return coff_hooks(file)->check_magic == pe_amd64_check_magic; }

}  // namespace

bool coff_new_section(kov_file* file, kov_section* section) {
  if (!start_section(file, section)) return false;
  apply_alignment_rules(section, plain_rules);
  return true;
}

bool pe_new_section(kov_file* file, kov_section* section) {
  if (!start_section(file, section)) return false;
  if (is_amd64_family(file)) apply_alignment_rules(section, amd64_pe_rules);
  else apply_alignment_rules(section, i386_pe_rules);
  return true;
}

bool pei_new_section(kov_file* file, kov_section* section) {
  if (!start_section(file, section)) return false;
  if (is_amd64_family(file)) apply_alignment_rules(section, amd64_pei_rules);
  else apply_alignment_rules(section, i386_pei_rules);
  return true;
}

// Made on first use and kept with the section, so the alignment hook and the COMDAT reader fill
// the same record in either order. The result is null when the allocation fails, which the callers
// test.
coff_section_extra* coff_ensure_extra(kov_file* file, kov_section* section) {
  if (section->format_data == nullptr) section->format_data = kov_pool_zalloc(file, sizeof(coff_section_extra));
  return coff_extra(section);
}

void coff_set_alignment_hook(kov_file* file, kov_section* section, coff_internal_section_header* h) {
  // The field stores the power plus one: 0x00500000 gives 5 and so a power of 4, or 16 bytes. The
  // values 0 and 15 name no power here and leave the alignment from the new-section rules.
  unsigned field = (h->flags >> 20) & 0xf;
  if (field >= 1 && field <= 14) section->alignment_power = field - 1;
  coff_section_extra* extra = coff_ensure_extra(file, section);
  if (extra == nullptr) kov_internal_abort("coffcode", 1922, "coff_set_alignment_hook");
  if (extra->pe == nullptr) extra->pe = static_cast<pe_section_extra*>(kov_pool_zalloc(file, sizeof(pe_section_extra)));
  if (extra->pe == nullptr) kov_internal_abort("coffcode", 1931, "coff_set_alignment_hook");
  // In PE headers the physical address field holds the virtual size. It is kept because
  // coff_writer writes it back into image headers, while the LMA below takes the virtual address.
  extra->pe->virtual_size = h->physical_address;
  extra->pe->characteristics = h->flags;
  section->lma = h->virtual_address;
  coff_backend_hooks* r = coff_hooks(file);
  if ((h->flags & IMAGE_SCN_LNK_NRELOC_OVFL) != 0) {
    // The real count is in the address field of the first relocation, which counts itself.
    int64_t here = kov_io_tell(file);
    uint8_t ext[COFF_RELOC_SIZE];
    if (kov_io_seek(file, static_cast<int64_t>(h->reloc_pos), SEEK_SET) != 0) return;
    if (kov_io_read(ext, r->reloc_size, file) != static_cast<int64_t>(r->reloc_size)) return;
    coff_internal_reloc first{};
    coff_reloc_in(file, ext, &first);
    if (kov_io_seek(file, here, SEEK_SET) != 0) return;
    // The stored number includes the entry that holds it: 0x10001 stands for 0x10000 relocations.
    // Zero is kept as zero because subtracting one would wrap to 0xffffffff.
    uint32_t count = first.address == 0 ? 0 : static_cast<uint32_t>(first.address - 1);
    // A count the file cannot hold is corrupt: the link would size its buffers by it.
    const uint64_t size = kov_io_file_size(file);
    // The position of the first real relocation, after the entry with the count; the range test
    // below uses the same form of subtraction as bytes_in_file, so it cannot wrap.
    const uint64_t start = h->reloc_pos + r->reloc_size;
    if (start > size || uint64_t{count} * r->reloc_size > size - start) {
      kov_report_error("%pB: warning: section %pA claims %u overflowed relocations, more than the file holds", file,
                       section, count);
      count = 0;
    }
    // Both copies of the count are needed: the section's for later readers, and the header's for
    // make_section_from_header, which tests it for KOV_SEC_RELOC. The file position then skips the
    // counting entry.
    h->reloc_count = count;
    section->reloc_count = count;
    section->reloc_file_pos += r->reloc_size;
  } else if (h->reloc_count == 0xffff) {
    kov_report_error("%pB: warning: claims to have 0xffff relocs, without overflow", file);
  }
}

// For hook records whose headers carry no alignment: the section keeps the power it got when it
// was made.
void coff_no_section_alignment(kov_file*, kov_section*, coff_internal_section_header*) {}

// ---------------------------------------------------------------------------------------------------------------
// Section flags

namespace {

// Used for reading; it also lists the two debug-link names, which pe_is_debugging_name, used for
// writing, does not.
bool has_debug_name(const char* name) {
  constexpr const char* prefixes[] = {".debug", ".zdebug", ".zul.linkonce.wi.", ".zul.linkonce.wt.",
                                      ".zul_debuglink", ".zul_debugaltlink", ".stab"};
  for (const char* p : prefixes)
    if (starts_with(name, p)) return true;
  return false;
}

// What a set header bit does to the section flags in pe_section_flags_from_header. The effects are
// applied from the lowest bit to the highest, so a later bit can remove what an earlier one added.
enum class flag_effect { ignore, unsupported, add, add_data, add_unless_debug, comdat, discardable, warn, remove };

struct pe_flag_row {
  uint32_t bit;
  const char* name;
  flag_effect effect;
  kov_section_flags flags;
};

// One row per header flag the reader looks at; the others are ignored.
constexpr pe_flag_row pe_flag_rows[] = {
    {0x1, "STYP_DSECT", flag_effect::unsupported, 0},
    {0x2, "STYP_NOLOAD", flag_effect::add, KOV_SEC_NEVER_LOAD},
    {0x4, "STYP_GROUP", flag_effect::unsupported, 0},
    {0x10, "STYP_COPY", flag_effect::unsupported, 0},
    {0x20, "IMAGE_SCN_CNT_CODE", flag_effect::add, KOV_SEC_CODE | KOV_SEC_LOAD | KOV_SEC_ALLOC},
    {0x40, "IMAGE_SCN_CNT_INITIALIZED_DATA", flag_effect::add_data, KOV_SEC_DATA | KOV_SEC_LOAD | KOV_SEC_ALLOC},
    {0x80, "IMAGE_SCN_CNT_UNINITIALIZED_DATA", flag_effect::add, KOV_SEC_ALLOC},
    {0x100, "IMAGE_SCN_LNK_OTHER", flag_effect::unsupported, 0},
    {0x200, "IMAGE_SCN_LNK_INFO", flag_effect::add, KOV_SEC_DEBUGGING},
    {0x400, "STYP_OVER", flag_effect::unsupported, 0},
    {0x800, "IMAGE_SCN_LNK_REMOVE", flag_effect::add_unless_debug, KOV_SEC_EXCLUDE},
    {0x1000, "IMAGE_SCN_LNK_COMDAT", flag_effect::comdat, KOV_SEC_LINK_ONCE},
    {0x2000000, "IMAGE_SCN_MEM_DISCARDABLE", flag_effect::discardable, KOV_SEC_DEBUGGING | KOV_SEC_READONLY},
    {0x4000000, "IMAGE_SCN_MEM_NOT_CACHED", flag_effect::unsupported, 0},
    {0x8000000, "IMAGE_SCN_MEM_NOT_PAGED", flag_effect::warn, 0},
    {0x10000000, "IMAGE_SCN_MEM_SHARED", flag_effect::add, KOV_SEC_COFF_SHARED},
    {0x20000000, "IMAGE_SCN_MEM_EXECUTE", flag_effect::add, KOV_SEC_CODE},
    {0x40000000, "IMAGE_SCN_MEM_READ", flag_effect::remove, KOV_SEC_COFF_NOREAD},
    {0x80000000, "IMAGE_SCN_MEM_WRITE", flag_effect::remove, KOV_SEC_READONLY},
};

// Null for a bit without a row, such as the alignment bits 20 to 23, which coff_set_alignment_hook
// reads instead.
const pe_flag_row* flag_row(uint32_t bit) {
  for (const pe_flag_row& row : pe_flag_rows)
    if (row.bit == bit) return &row;
  return nullptr;
}

// Progress of handle_comdat through the symbols of a section: first waits for the section's own
// symbol; next takes whatever symbol follows; name_match waits for the symbol named after the
// dollar sign.
enum class comdat_state { first, next, name_match };

// The section's own symbol opens a COMDAT section: its aux entry gives the duplicate handling.
bool read_comdat_section_symbol(kov_file* file, kov_section* section, const char* section_name,
                                const coff_internal_symbol& symbol, const char* symbol_name, uint64_t aux_position,
                                kov_section_flags* flags, comdat_state* state, const char** target) {
  coff_backend_hooks* r = coff_hooks(file);
  coff_file_data* data = coff_data(file);
  // The section symbol must be external or static, have no base type and stand at offset 0.
  // Anything else ends the search with the COMDAT flags as they were and no record made.
  if ((symbol.storage_class != C_EXT && symbol.storage_class != C_STAT) || (symbol.type & 0xf) != 0 ||
      symbol.value != 0) {
    kov_report_error("%pB: error: unexpected symbol '%s' in COMDAT section", file, symbol_name);
    return false;
  }
  // A mismatch is only reported: the aux entry is still read and the search goes on. External
  // symbols are not compared with the section name.
  if (symbol.storage_class == C_STAT && std::strcmp(symbol_name, section_name) != 0)
    kov_report_error("%pB: warning: COMDAT symbol '%s' does not match section name '%s'", file, symbol_name,
                     section_name);
  uint64_t table_end = uint64_t{data->raw_symbol_count} * r->symbol_size;
  // The aux entry must lie entirely inside the symbol table, since the entry before it may be the
  // last one. When it does not, the section stays link-once with no further duplicate handling.
  if (aux_position + r->aux_size > table_end) {
    kov_report_error("%pB: warning: no symbol for section '%s' found", file, symbol_name);
  } else {
    coff_internal_aux_entry aux{};
    r->aux_in(file, data->external_symbols + aux_position, symbol.type, symbol.storage_class, 0, symbol.aux_count,
              &aux);
    switch (aux.section.selection) {
      case COMDAT_NODUPLICATES:
      // For these two selections duplicates are not to be dropped in favour of one copy, so the
      // link-once mark set for the COMDAT bit is taken back. Selections not listed here leave the
      // flags as they are.
      case COMDAT_ASSOCIATIVE: *flags &= ~KOV_SEC_LINK_ONCE; break;
      case COMDAT_SAME_SIZE: *flags |= KOV_SEC_LINK_DUPLICATES_SAME_SIZE; break;
      case COMDAT_EXACT_MATCH: *flags |= KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS; break;
      default: break;
    }
  }
  // In ".text$foo" the part after the dollar names the symbol looked for, here "foo". Without a
  // dollar the next symbol of the section is taken, whatever its name.
  const char* dollar = std::strchr(section->name, '$');
  if (dollar != nullptr) {
    *target = dollar + 1;
    *state = comdat_state::name_match;
  } else {
    *state = comdat_state::next;
  }
  return true;
}

}  // namespace

// The symbol entries of the external table (aux entries stepped over) by section number, in table order, so that
// the COMDAT reading of a section looks at its own symbols only: a walk of the whole table for every COMDAT section
// takes quadratic time in objects of many of them. A PE section symbol without a section number gets its number
// when it is converted, from the sections made so far (making one when none has its name): such entries are kept
// apart and converted in their turn, as a walk of the whole table would convert them.
struct coff_comdat_index {
  const uint8_t* table;  // the external symbols the index was made from
  // Each list grows in table order, so its indices ascend; the merge in handle_comdat relies on
  // that.
  std::unordered_map<int32_t, std::vector<uint64_t>> by_section;
  std::vector<uint64_t> numbered_when_read;
};

void coff_free_comdat_index(coff_file_data* data) {
  // The index comes from new and not from the file's pool, so releasing the pool would not free
  // it.
  delete data->comdat_index;
  data->comdat_index = nullptr;
}

namespace {

coff_comdat_index* comdat_index_of(kov_file* file) {
  coff_file_data* data = coff_data(file);
  // The address of the symbol table tells whether the index still fits: when the symbols have been
  // read again to another place, the old index is dropped and a new one is made.
  if (data->comdat_index != nullptr && data->comdat_index->table == data->external_symbols) return data->comdat_index;
  coff_free_comdat_index(data);
  coff_backend_hooks* r = coff_hooks(file);
  // Every conversion but that of the PE section symbols gives the section number as it stands in the entry.
  bool pe_symbols = r->symbol_in == pe_symbol_in;
  auto* index = new (std::nothrow) coff_comdat_index{data->external_symbols, {}, {}};
  if (index == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  try {
    for (uint64_t i = 0; i < data->raw_symbol_count; ++i) {
      coff_internal_symbol symbol{};
      const uint8_t* ext = data->external_symbols + i * r->symbol_size;
      // Here the plain conversion stands in for pe_symbol_in, which would number a section symbol
      // at once and might make a section while the index is being built.
      if (pe_symbols) coff_symbol_in(file, ext, &symbol);
      else r->symbol_in(file, ext, &symbol);
      if (pe_symbols && symbol.storage_class == C_SECTION && symbol.section_number == 0)
        index->numbered_when_read.push_back(i);
      else
        index->by_section[symbol.section_number].push_back(i);
      // Steps over the aux entries; the loop's own increment then moves to the next symbol. A
      // symbol at index 4 with 2 aux entries leads to index 7. A count that runs past the table
      // just ends the loop.
      i += symbol.aux_count;
    }
  } catch (const std::bad_alloc&) {
    delete index;
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  data->comdat_index = index;
  return index;
}

// Finds the COMDAT symbol of a COMDAT section: the section's own symbol first, then the symbol that names the
// section's contents. The symbols are taken in table order: those of the section, and those numbered when read.
void handle_comdat(kov_file* file, kov_section* section, const char* section_name, kov_section_flags* flags) {
  coff_backend_hooks* r = coff_hooks(file);
  coff_file_data* data = coff_data(file);
  // Failing to read the symbols is no error for the section: it keeps the link-once flag that the
  // caller has set and gets no COMDAT record.
  if (!coff_read_external_symbols(file) || data->external_symbols == nullptr) return;
  const coff_comdat_index* entries = comdat_index_of(file);
  if (entries == nullptr) return;
  static const std::vector<uint64_t> none;
  auto own = entries->by_section.find(section->target_index);
  const std::vector<uint64_t>& mine = own != entries->by_section.end() ? own->second : none;
  const std::vector<uint64_t>& numbered = entries->numbered_when_read;
  // C symbols on i386 begin with an underscore that the section name lacks, so "_foo" has to match
  // the "foo" of ".text$foo". On amd64 the names are compared as they stand.
  bool strip_underscore = !is_amd64_family(file);
  comdat_state state = comdat_state::first;
  const char* target = nullptr;
  // Merges two ascending lists. With mine = {4, 9} and numbered = {6} the symbols are taken as 4,
  // 6, 9, the order of the table itself, which matters because the first matching symbol wins.
  for (size_t a = 0, b = 0; a < mine.size() || b < numbered.size();) {
    uint64_t index = b == numbered.size() || (a < mine.size() && mine[a] < numbered[b]) ? mine[a++] : numbered[b++];
    uint64_t position = index * r->symbol_size;
    coff_internal_symbol symbol{};
    // The conversion of the hooks is used here, not the one of the index: it is what gives a PE
    // section symbol its number, so the test below has to follow it.
    r->symbol_in(file, data->external_symbols + position, &symbol);
    if (symbol.section_number != section->target_index) continue;
    // Room for an inline name of eight characters and its terminator. The name may lie in this
    // buffer, so the record made below takes its own copy.
    char buffer[9];
    const char* name = coff_symbol_name_of(file, &symbol, buffer);
    if (name == nullptr) {
      kov_report_error("%pB: unable to load COMDAT section name", file);
      return;
    }
    if (state == comdat_state::first) {
      if (!read_comdat_section_symbol(file, section, section_name, symbol, name, position + r->symbol_size, flags,
                                      &state, &target))
        return;
      continue;
    }
    if (state == comdat_state::name_match) {
      const char* compared = name;
      if (strip_underscore) compared = name[0] != '\0' ? name + 1 : name;
      if (std::strcmp(compared, target) != 0) continue;
    }
    coff_section_extra* extra = coff_ensure_extra(file, section);
    if (extra == nullptr) kov_internal_abort("coffcode", 1157, "handle_COMDAT");
    auto* record = static_cast<coff_comdat_record*>(kov_pool_zalloc(file, sizeof(coff_comdat_record)));
    if (record == nullptr) kov_internal_abort("coffcode", 1165, "handle_COMDAT");
    // The position in the raw table, with aux entries counted.
    record->symbol_index = static_cast<uint32_t>(index);
    record->name = coff_copy_name(file, name, std::strlen(name));
    if (record->name == nullptr) kov_internal_abort("coffcode", 1165, "handle_COMDAT");
    extra->comdat = record;
    return;
  }
}

}  // namespace

bool pe_section_flags_from_header(kov_file* file, const coff_internal_section_header* h, const char* name,
                                  kov_section* section, kov_section_flags* out) {
  uint32_t word = h->flags;
  bool debug_name = has_debug_name(name);
  // Starts from the most restricted state, since the header grants rights and the flags deny them:
  // read-only until a write bit clears it, and unreadable unless the read bit is set.
  kov_section_flags flags = (word & IMAGE_SCN_MEM_READ) != 0 ? KOV_SEC_READONLY : KOV_SEC_READONLY | KOV_SEC_COFF_NOREAD;
  bool result = true;
  // Takes the set bits from the lowest up; rest & (rest - 1) clears the lowest one. For 0x60500020
  // the bits are 0x20, 0x100000, 0x400000, 0x20000000 and 0x40000000; the two alignment bits have
  // no row, and the result is read-only code that is loaded and allocated.
  for (uint32_t rest = word; rest != 0; rest &= rest - 1) {
    uint32_t bit = rest & (~rest + 1);
    const pe_flag_row* row = flag_row(bit);
    if (row == nullptr) continue;
    switch (row->effect) {
      case flag_effect::ignore: break;
      case flag_effect::unsupported:
        kov_report_error("%pB (%s): section flag %s (%#lx) ignored", file, name, row->name,
                         static_cast<unsigned long>(bit));
        // The remaining bits are still read, so the flags are complete and further unsupported
        // bits are reported too, before the false result goes back.
        result = false;
        break;
      case flag_effect::add: flags |= row->flags; break;
      case flag_effect::add_data: flags |= debug_name ? KOV_SEC_DEBUGGING : row->flags; break;
      case flag_effect::add_unless_debug:
        if (!debug_name) flags |= row->flags;
        break;
      case flag_effect::comdat:
        // The link-once flag has to be set before handle_comdat runs, which may take it back for
        // some selections.
        flags |= row->flags;
        handle_comdat(file, section, name, &flags);
        break;
      case flag_effect::discardable:
        // For other sections the bit is passed over, because discardable memory does not by itself
        // make a section debugging information.
        if (debug_name || std::strcmp(name, ".comment") == 0) flags |= row->flags;
        break;
      case flag_effect::warn:
        kov_report_error("%pB: warning: ignoring section flag %s in section %s", file, row->name, name);
        break;
      case flag_effect::remove: flags &= ~row->flags; break;
    }
  }
  // Comes after the COMDAT reading, so a section with this name prefix is link-once even when its
  // selection had cleared the flag.
  if (starts_with(name, ".zul.linkonce")) flags |= KOV_SEC_LINK_ONCE;
  *out = flags;
  return result;
}

bool coff_section_flags_from_header(kov_file*, const coff_internal_section_header* h, const char* name, kov_section*,
                                    kov_section_flags* out) {
  uint32_t w = h->flags;
  // In plain COFF a code, data or uninitialised section marked as not loaded is taken as part of a
  // shared library; make_section_from_header then clears its line count.
  kov_section_flags noload = (w & STYP_NOLOAD) != 0 ? KOV_SEC_NEVER_LOAD : 0;
  constexpr kov_section_flags shared_text = KOV_SEC_COFF_SHARED_LIBRARY | KOV_SEC_NEVER_LOAD | KOV_SEC_CODE;
  constexpr kov_section_flags shared_data = KOV_SEC_COFF_SHARED_LIBRARY | KOV_SEC_NEVER_LOAD | KOV_SEC_DATA;
  constexpr kov_section_flags shared_bss = KOV_SEC_COFF_SHARED_LIBRARY | KOV_SEC_NEVER_LOAD | KOV_SEC_ALLOC;
  kov_section_flags text = noload != 0 ? shared_text : KOV_SEC_CODE | KOV_SEC_LOAD | KOV_SEC_ALLOC;
  kov_section_flags data = noload != 0 ? shared_data : KOV_SEC_DATA | KOV_SEC_LOAD | KOV_SEC_ALLOC;
  kov_section_flags bss = noload != 0 ? shared_bss : KOV_SEC_ALLOC;
  kov_section_flags flags;
  // The type bits of the header are tried first and in this order; the section's name decides only
  // when none of them is set. An unknown name ends as loaded and allocated.
  if ((w & STYP_TEXT) != 0) flags = text;
  else if ((w & STYP_DATA) != 0) flags = data;
  else if ((w & STYP_BSS) != 0) flags = bss;
  else if ((w & STYP_INFO) != 0) flags = noload | KOV_SEC_DEBUGGING;
  else if ((w & STYP_PAD) != 0) flags = 0;
  else if (std::strcmp(name, ".text") == 0) flags = text;
  else if (std::strcmp(name, ".data") == 0) flags = data;
  else if (std::strcmp(name, ".bss") == 0) flags = bss;
  else if (starts_with(name, ".debug") || starts_with(name, ".zdebug") || std::strcmp(name, ".comment") == 0 ||
           starts_with(name, ".stab"))
    flags = noload | KOV_SEC_DEBUGGING;
  else if (std::strcmp(name, ".lib") == 0) flags = noload;
  else flags = noload | KOV_SEC_LOAD | KOV_SEC_ALLOC;
  // Comes last because it overrides the text flags chosen above: a literal section carries both
  // bits and is read-only data, not code. coff_section_flags_to_header writes such sections with
  // the same pair of bits.
  if ((w & STYP_LIT) != 0 && (w & STYP_TEXT) != 0) flags = KOV_SEC_READONLY | KOV_SEC_LOAD | KOV_SEC_ALLOC;
  *out = flags;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Record hooks

bool pe_set_long_section_names(kov_file* file, int enable) {
  // The setting is stored in the hooks record, not in the file, so it holds for whatever else uses
  // that record.
  coff_hooks(file)->long_section_names = enable != 0;
  return true;
}

// Returning false tells section_name that the family has no long names.
bool coff_no_long_section_names(kov_file*, int) { return false; }

bool coff_print_aux_none(kov_file*, std::FILE*, coff_raw_entry*, coff_raw_entry* symbol, coff_raw_entry* aux,
                         unsigned) {
  if (!symbol->is_symbol) kov_assertion_failed("coffcode", 2471);
  if (aux->is_symbol) kov_assertion_failed("coffcode", 2472);
  return false;
}

// Fills a hook for families that have no such relocations: a call ends the program.
void dummy_reloc16_extra_cases(kov_file*, kov_link_info*) {
  kov_internal_abort("coffcode", 5279, "dummy_reloc16_extra_cases");
}

int dummy_reloc16_estimate(kov_file*, kov_section*) { kov_internal_abort("coffcode", 5258, "dummy_reloc16_estimate"); }

bool coff_output_has_begun(kov_file* file) { return file->output_begun != 0; }

// ---------------------------------------------------------------------------------------------------------------
// Writing: file positions

uint64_t coff_round_up(uint64_t value, uint64_t alignment) {
  // UINT64_MAX stands for failure, for a zero alignment as well as for a sum that would wrap, and
  // coff_position_fits then refuses it. The alignment must be a power of two: 0x1234 rounded to 16
  // gives 0x1240.
  if (alignment == 0) return UINT64_MAX;
  uint64_t mask = alignment - 1;
  if (value > UINT64_MAX - mask) return UINT64_MAX;
  return (value + mask) & ~mask;
}

// Every file position and size of a COFF file is a 32-bit field: a layout that reaches beyond cannot be written,
// and cutting its positions to 32 bits would make every later part of the file point at the wrong bytes.
bool coff_position_fits(kov_file* file, uint64_t position) {
  if (position <= 0xffffffffu) return true;
  kov_report_error("%pB: file position %#llx is beyond the 4 GiB a COFF file can address", file,
                   static_cast<unsigned long long>(position));
  kov_set_error(KOV_ERR_TOO_BIG);
  return false;
}

bool coff_extend_file_to(kov_file* file, uint64_t position) {
  static constexpr uint8_t zero = 0;
  // Writes one zero as the last byte before position, which makes the file at least that long
  // without writing the bytes between. A position of 0 has no such byte and gives false.
  return position != 0 && position - 1 <= static_cast<uint64_t>(INT64_MAX) &&
         kov_io_seek(file, static_cast<int64_t>(position - 1), SEEK_SET) == 0 && kov_io_write(&zero, 1, file) == 1;
}

namespace {

uint64_t alignment_of(const kov_section* section) {
  // A power of 64 or more would be an undefined shift. Zero is returned instead, which
  // coff_round_up turns into a position that cannot be written.
  return section->alignment_power < 64 ? uint64_t{1} << section->alignment_power : 0;
}

// Target indices 1, 2, ... in list order, within the family's section limit.
bool number_sections_in_order(kov_file* file) {
  uint64_t count = file->section_count;
  // With a limit of N the largest accepted count is N - 2. The test comes before any index is
  // given, so a refused file keeps its old indices.
  if (count + 1 >= coff_hooks(file)->max_sections) {
    kov_report_error("%pB: too many sections (%d)", file, static_cast<int>(count + 1));
    kov_set_error(KOV_ERR_TOO_BIG);
    return false;
  }
  int32_t index = 1;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) s->target_index = index++;
  return true;
}

}  // namespace

bool coff_layout_file(kov_file* file) {
  coff_backend_hooks* r = coff_hooks(file);
  // A start address implies an executable, and that adds the optional header to the space reserved
  // below. coff_writer reads the flag again after the layout, so that both agree on where the
  // section headers begin.
  if (file->start_address != 0) file->flags |= KOV_FILE_EXEC_P;
  bool executable = (file->flags & KOV_FILE_EXEC_P) != 0;
  // For a paged file the position moves on until its low 12 bits equal those of the VMA: from
  // 0x2e0 with a VMA of 0x401000 it gains (0x401000 - 0x2e0) & 0xfff = 0xd20 and becomes 0x1000.
  bool demand_paged = (file->flags & KOV_FILE_D_PAGED) != 0;
  uint64_t position = r->file_header_size + (executable ? r->optional_header_size : 0) +
                      uint64_t{file->section_count} * r->section_header_size;
  if (!number_sections_in_order(file)) return false;
  kov_section* previous = nullptr;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
    uint64_t alignment = alignment_of(s);
    // Keeps the size before padding; the test after the loop compares the two to see whether the
    // last section was padded.
    s->raw_size = s->size;
    if (executable) {
      // The gap in front of an aligned section is counted to the section before it, so that the
      // sections of an executable cover the file without holes. From 0x2dc with an alignment of 16
      // the position becomes 0x2e0 and the previous section grows by 4.
      uint64_t aligned = coff_round_up(position, alignment);
      if (!coff_position_fits(file, aligned)) return false;
      if (previous != nullptr) previous->size += aligned - position;
      position = aligned;
    }
    // A demand-paged file is mapped page by page: file position and VMA agree modulo the page.
    if (demand_paged && (s->flags & KOV_SEC_ALLOC) != 0) position += (s->vma - position) & 0xfff;
    s->file_pos = static_cast<int64_t>(position);
    s->size = coff_round_up(s->size, alignment);
    // The rounded size may be UINT64_MAX after an overflow, so the sum is guarded and ends as a
    // position that coff_position_fits refuses.
    position = s->size > UINT64_MAX - position ? UINT64_MAX : position + s->size;
    if (!coff_position_fits(file, position)) return false;
    // The LMA of this section is a counter that coff_write_section_contents raises by one per
    // record, so it must start from zero.
    if (std::strcmp(s->name, ".lib") == 0) s->vma = s->lma = 0;
    previous = s;
  }
  // The padding of the last section lies past every byte written so far: the file is extended to it.
  if (previous != nullptr && previous->size != previous->raw_size && !coff_extend_file_to(file, position)) return false;
  // The relocations follow the last section at a multiple of four; place_relocations_and_lines
  // starts from this value.
  uint64_t reloc_base = coff_round_up(position, 4);
  if (!coff_position_fits(file, reloc_base)) return false;
  coff_data(file)->reloc_base = static_cast<uint32_t>(reloc_base);
  // Marks the layout as fixed: later calls to write contents or the file itself do not lay it out
  // a second time.
  file->output_begun = 1;
  return true;
}

bool coff_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                 uint64_t count) {
  // The first write fixes the layout, since a section has no file position before. Sizes and
  // alignments therefore have to be final before any contents are written.
  if (!file->output_begun && !coff_hooks(file)->layout_sections(file)) return false;
  if (std::strcmp(section->name, ".lib") == 0) {
    // A shared-library section holds records that open with their length in 32-bit words; the LMA counts them.
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t at = 0;
    // A length word of 3 means a record of 12 bytes, the word itself included. A zero length would
    // never advance, so it ends the loop and fails the test below. Each call has to pass whole
    // records, as nothing is carried over to the next.
    while (at + 4 <= count) {
      uint64_t length = uint64_t{static_cast<uint32_t>(file->target->load_data_u32(bytes + at))} * 4;
      if (length == 0) break;
      ++section->lma;
      at += length;
    }
    // Records that stop short of the bytes written, or run past them, are not a shared-library section.
    if (at != count) {
      kov_report_error("%pB: section %pA: the lengths of its records do not add up to the %llu bytes written", file,
                       section, static_cast<unsigned long long>(count));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
  }
  // The layout gives no section position 0, where the file header lies, so zero means that the
  // section has no place in the file and there is nothing to write.
  if (section->file_pos == 0) return true;
  if (section->file_pos < 0 || kov_io_seek(file, section->file_pos + static_cast<int64_t>(offset), SEEK_SET) != 0)
    return false;
  if (count == 0) return true;
  return kov_io_write(buffer, count, file) == static_cast<int64_t>(count);
}

int coff_headers_size(kov_file* file, kov_link_info* info) {
  coff_backend_hooks* r = coff_hooks(file);
  bool relocatable = info != nullptr && info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE;
  // Has to give the same sum as the start position in coff_layout_file. The linker asks before the
  // executable flag may be set, so the kind of output decides about the optional header; without
  // link information it is counted.
  uint64_t size = r->file_header_size + (relocatable ? 0 : r->optional_header_size) +
                  uint64_t{file->section_count} * r->section_header_size;
  return static_cast<int>(size);
}

// ---------------------------------------------------------------------------------------------------------------
// Writing: section flags

bool pe_is_debugging_name(const char* name) {
  constexpr const char* prefixes[] = {".debug", ".zdebug", ".zul.linkonce.wi.", ".zul.linkonce.wt.", ".stab"};
  for (const char* p : prefixes)
    if (starts_with(name, p)) return true;
  return false;
}

uint32_t pe_section_flags_to_header(kov_section_flags s, const char* name) {
  bool debugging_name = pe_is_debugging_name(name);
  // A debugging name outweighs the flags: everything but the duplicate handling is dropped. The
  // header then says initialised data, discardable, readable and not writable, with the COMDAT bit
  // if the section is link-once.
  if (debugging_name) s = (s & (KOV_SEC_LINK_ONCE | KOV_SEC_LINK_DUPLICATES)) | KOV_SEC_DEBUGGING | KOV_SEC_READONLY;
  uint32_t h = 0;
  if ((s & KOV_SEC_CODE) != 0) h |= STYP_TEXT;
  if ((s & (KOV_SEC_DATA | KOV_SEC_DEBUGGING)) != 0) h |= STYP_DATA;
  // Space that is allocated but not loaded from the file is uninitialised data.
  if ((s & KOV_SEC_ALLOC) != 0 && (s & KOV_SEC_LOAD) == 0) h |= STYP_BSS;
  // A link-once section gets its COMDAT bit here; for sections that are not link-once but still
  // have a selection, mark_comdat adds it later.
  if ((s & (KOV_SEC_IS_COMMON | KOV_SEC_LINK_ONCE | KOV_SEC_LINK_DUPLICATES)) != 0) h |= IMAGE_SCN_LNK_COMDAT;
  if ((s & KOV_SEC_DEBUGGING) != 0) h |= IMAGE_SCN_MEM_DISCARDABLE;
  if ((s & (KOV_SEC_EXCLUDE | KOV_SEC_NEVER_LOAD)) != 0 && !debugging_name) h |= IMAGE_SCN_LNK_REMOVE;
  // The flags deny what the header grants, so the tests for reading and writing are reversed, as
  // in the reader.
  if ((s & KOV_SEC_COFF_NOREAD) == 0) h |= IMAGE_SCN_MEM_READ;
  if ((s & KOV_SEC_READONLY) == 0) h |= IMAGE_SCN_MEM_WRITE;
  if ((s & KOV_SEC_CODE) != 0) h |= IMAGE_SCN_MEM_EXECUTE;
  if ((s & KOV_SEC_COFF_SHARED) != 0) h |= IMAGE_SCN_MEM_SHARED;
  return h;
}

// An image keeps no link-time bits: a section is code, data or uninitialised data, with its memory rights.
uint32_t pe_image_section_flags_to_header(kov_section_flags s, const char* name) {
  if (pe_is_debugging_name(name)) return STYP_DATA | IMAGE_SCN_MEM_DISCARDABLE | IMAGE_SCN_MEM_READ;
  uint32_t h = 0;
  if ((s & KOV_SEC_CODE) != 0) h |= STYP_TEXT | IMAGE_SCN_MEM_EXECUTE;
  if ((s & (KOV_SEC_DATA | KOV_SEC_DEBUGGING)) != 0) h |= STYP_DATA;
  if ((s & KOV_SEC_ALLOC) != 0 && (s & KOV_SEC_LOAD) == 0) h |= STYP_BSS;
  // An image has no remove bit to carry over, so excluded and never-loaded sections are marked as
  // discardable, like debugging ones.
  if ((s & (KOV_SEC_DEBUGGING | KOV_SEC_NEVER_LOAD | KOV_SEC_EXCLUDE)) != 0) h |= IMAGE_SCN_MEM_DISCARDABLE;
  if ((s & KOV_SEC_COFF_NOREAD) == 0) h |= IMAGE_SCN_MEM_READ;
  if ((s & KOV_SEC_READONLY) == 0) h |= IMAGE_SCN_MEM_WRITE;
  if ((s & KOV_SEC_COFF_SHARED) != 0) h |= IMAGE_SCN_MEM_SHARED;
  return h;
}

uint32_t coff_section_flags_to_header(kov_section_flags s, const char* name) {
  struct named {
    const char* name;
    uint32_t flags;
  };
  constexpr named by_name[] = {{".text", STYP_TEXT}, {".data", STYP_DATA}, {".bss", STYP_BSS},
                               {".comment", STYP_INFO}, {".lib", 0x800}};
  uint32_t h = 0;
  bool found = false;
  for (const named& n : by_name)
    if (std::strcmp(name, n.name) == 0) {
      h = n.flags;
      found = true;
    }
  if (!found && (starts_with(name, ".debug") || starts_with(name, ".zdebug") || starts_with(name, ".stab"))) {
    h = STYP_INFO;
    found = true;
  }
  if (!found) {
    // Used only for names not covered above, and the order matters: a read-only section that is
    // also loaded must reach the literal case before the one for loaded sections. The literal pair
    // is read back as read-only by coff_section_flags_from_header.
    if ((s & KOV_SEC_CODE) != 0) h = STYP_TEXT;
    else if ((s & KOV_SEC_DATA) != 0) h = STYP_DATA;
    else if ((s & KOV_SEC_READONLY) != 0) h = STYP_LIT | STYP_TEXT;
    else if ((s & KOV_SEC_LOAD) != 0) h = STYP_TEXT;
    else if ((s & KOV_SEC_ALLOC) != 0) h = STYP_BSS;
  }
  if ((s & (KOV_SEC_NEVER_LOAD | KOV_SEC_COFF_SHARED_LIBRARY)) != 0) h |= STYP_NOLOAD;
  return h;
}

bool coff_alignment_field(kov_file* file, kov_section* section, uint32_t* field) {
  constexpr unsigned LARGEST = 13;  // the field holds powers up to 2**13 (values 1 to 14)
  // Reverse of the reading in coff_set_alignment_hook: a power of 4 gives (4 + 1) << 20 =
  // 0x500000, and 13 gives 0xe00000. Greater powers are cut to 13, and the field is set even then.
  unsigned power = section->alignment_power;
  *field = ((power < LARGEST ? power : LARGEST) + 1) << 20;
  if (power <= LARGEST) return true;
  // An object must keep its alignment for a later link, so one that does not fit is an error
  // there. In the output of a final link the addresses are already settled, so the cut value only
  // draws a warning.
  kov_link_info* link = coff_data(file)->link_control;
  if (link == nullptr || link->output_kind == KOV_LINK_OUTPUT_RELOCATABLE) {
    kov_report_error("%pB:%s section %s: alignment 2**%u not representable", file, "", section->name, power);
    kov_set_error(KOV_ERR_NONREPRESENTABLE);
    return false;
  }
  kov_report_error("%pB:%s section %s: alignment 2**%u not representable", file, " warning:", section->name, power);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing: the object and image writer

namespace {

constexpr uint32_t COFF_MAX_INLINE_RELOCS = 0xfffe;  // more need the overflow entry of PE files
constexpr uint64_t MAX_STRING_OFFSET = 9999999;      // "/%lu" must fit the 8 bytes of a section name

bool write_all(kov_file* file, const void* bytes, uint64_t count) {
  return kov_io_write(bytes, count, file) == static_cast<int64_t>(count);
}

bool seek_to(kov_file* file, uint64_t position) {
  return position <= static_cast<uint64_t>(INT64_MAX) && kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) == 0;
}

// Holds what the steps of coff_write_file pass on to each other. The steps must run in the order
// given there: the section headers collect the flags and section pointers that the file and
// optional headers need, and those two are written last.
struct coff_writer {
  kov_file* file;
  coff_output_form form;
  coff_backend_hooks* r;
  coff_file_data* data;
  bool executable = false;
  bool long_names_used = false;
  bool any_relocs = false;
  bool any_lines = false;
  bool debugging_sections = false;
  kov_section* text = nullptr;
  kov_section* data_section = nullptr;
  kov_section* bss = nullptr;
  // Must equal the sum of the sections' line counts: lines are placed by the counts of the
  // sections, while the symbol table is placed after this total.
  uint64_t line_total = 0;
  coff_internal_file_header header{};
  coff_internal_optional_header optional{};

  coff_writer(kov_file* f, coff_output_form how) : file(f), form(how), r(coff_hooks(f)), data(coff_data(f)) {}

  bool pe() const { return form != coff_output_form::plain; }
  bool image() const { return form == coff_output_form::pe_image; }
  bool has_symbols() const { return file->output_symbols != nullptr && file->symbol_count != 0; }
  // Overflowing relocation counts are written as an extra first entry in PE files.
  bool overflows(const kov_section* s) const { return pe() && s->reloc_count > COFF_MAX_INLINE_RELOCS; }

  bool lay_out() {
    line_total = coff_count_line_entries(file);
    if (!file->output_begun && !r->layout_sections(file)) return false;
    // Read after the layout, which may have set the flag because of a start address.
    executable = (file->flags & KOV_FILE_EXEC_P) != 0;
    return true;
  }

  // Relocations of all sections from the relocation base, then the line numbers, then the symbol table.
  bool place_relocations_and_lines() {
    uint64_t relocs = 0;
    for (kov_section* s = file->first_section; s != nullptr; s = s->next)
      relocs += uint64_t{s->reloc_count} + (overflows(s) ? 1 : 0);
    uint64_t reloc_at = data->reloc_base;
    uint64_t line_at = reloc_at + relocs * r->reloc_size;
    data->symbol_table_pos = line_at + line_total * r->line_size;
    // One test is enough, since the relocations and the line numbers lie below the symbol table:
    // when its position fits, so do theirs.
    if (!coff_position_fits(file, data->symbol_table_pos)) return false;
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
      s->reloc_file_pos = 0;
      if (s->reloc_count != 0) {
        s->reloc_file_pos = static_cast<int64_t>(reloc_at);
        // Counts the extra entry exactly as the sum above does; otherwise the last relocations
        // would run into the line numbers.
        reloc_at += (uint64_t{s->reloc_count} + (overflows(s) ? 1 : 0)) * r->reloc_size;
      }
      s->line_file_pos = s->moving_line_file_pos = 0;
      if (s->line_count != 0) {
        s->line_file_pos = s->moving_line_file_pos = static_cast<int64_t>(line_at);
        line_at += uint64_t{s->line_count} * r->line_size;
      }
    }
    return true;
  }

  bool name_field(const kov_section* s, char name[8], uint64_t* string_offset) {
    std::memset(name, 0, 8);
    size_t length = std::strlen(s->name);
    // A name of exactly eight characters fills the field without a terminator. Families without
    // long names cut longer ones to eight.
    if (!pe() || r->long_section_names == 0 || length <= 8) {
      std::memcpy(name, s->name, length < 8 ? length : 8);
      return true;
    }
    if (*string_offset > MAX_STRING_OFFSET) {
      kov_report_error("%pB: section %pA: string table overflow at offset %ld", file, s,
                       static_cast<long>(*string_offset));
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
    char text[16];
    // The offset of the name becomes the field: with ".debug_info" as the first long name it is
    // "/4", and the next offset is 4 + 12 = 16. This presumes that the string table opens with
    // these names, in section order and each with its terminator.
    std::snprintf(text, sizeof text, "/%lu", static_cast<unsigned long>(*string_offset));
    std::memcpy(name, text, std::strlen(text));
    *string_offset += length + 1;
    long_names_used = true;
    return true;
  }

  uint64_t virtual_size(const kov_section* s) const {
    const coff_section_extra* extra = coff_extra(s);
    // The virtual size from the PE data comes first, because the section's own size may have been
    // padded by the layout; a section without PE data falls back to that size.
    return extra != nullptr && extra->pe != nullptr ? extra->pe->virtual_size : s->size;
  }

  uint32_t header_flags(kov_section* s) const {
    switch (form) {
      case coff_output_form::plain: return coff_section_flags_to_header(s->flags, s->name);
      case coff_output_form::pe_object: return pe_section_flags_to_header(s->flags, s->name);
      case coff_output_form::pe_image: return pe_image_section_flags_to_header(s->flags, s->name);
    }
    return 0;
  }

  // Where a section's symbols are among the output symbols: the first of them, and the section's definition
  // symbol (of the section's name and class 3, with its aux entry), which a COMDAT section needs first.
  struct section_symbols {
    uint32_t first = UINT32_MAX;
    uint32_t definition = UINT32_MAX;
    // Set by mark_comdat while the headers are written and acted on afterwards by
    // move_definitions_first.
    bool move = false;
  };
  std::unordered_map<const kov_section*, section_symbols> symbols_of;

  static bool is_definition_of(kov_symbol* symbol, const kov_section* s) {
    coff_canonical_symbol* c = coff_symbol_of(symbol);
    // The raw entry must claim at least one aux entry, because definition_aux steps to the entry
    // after it.
    return std::strcmp(symbol->name, s->name) == 0 && c != nullptr && c->raw != nullptr && c->raw->is_symbol &&
           c->raw->symbol.storage_class == C_STAT && c->raw->symbol.type == 0 && c->raw->symbol.aux_count != 0;
  }

  void index_section_symbols() {
    // Only PE objects keep COMDAT definitions. For other forms the map stays empty, and the later
    // steps that look into it find nothing to do.
    if (form != coff_output_form::pe_object || !has_symbols()) return;
    for (uint32_t i = 0; i < file->symbol_count; ++i) {
      kov_symbol* symbol = file->output_symbols[i];
      if (symbol == nullptr || symbol->section == nullptr || symbol->name == nullptr) continue;
      // In a link the symbols still point to input sections, so they are gathered under the output
      // section, the one whose header is written.
      kov_section* home = coff_output_section_of(symbol->section);
      section_symbols& place = symbols_of[home];
      if (place.first == UINT32_MAX) place.first = i;
      if (place.definition == UINT32_MAX && is_definition_of(symbol, home)) place.definition = i;
    }
  }

  coff_raw_entry* definition_aux(const kov_section* s) {
    auto it = symbols_of.find(s);
    if (it == symbols_of.end() || it->second.definition == UINT32_MAX) return nullptr;
    coff_raw_entry* aux = coff_canonical(file->output_symbols[it->second.definition])->raw + 1;
    if (aux->is_symbol) {
      kov_assertion_failed("coffcode", 3737);
      return nullptr;
    }
    return aux;
  }

  // A COFF section keeps its COMDAT mark when its definition says how duplicates go, also for the selections
  // (no duplicates, associative) that do not make it link-once when read; a link-once section's definition gets the
  // selection of its duplicate handling and goes first among the section's symbols.
  void mark_comdat(kov_section* s, uint32_t* flags) {
    coff_raw_entry* aux = definition_aux(s);
    if (aux == nullptr) return;
    // Tested before the selection is replaced below, so it reflects what the definition said
    // itself. A link-once section has the COMDAT bit from its flags already.
    if (aux->aux.section.selection != 0) *flags |= IMAGE_SCN_LNK_COMDAT;
    if ((s->flags & KOV_SEC_LINK_ONCE) == 0) return;
    constexpr uint8_t selections[4] = {COMDAT_ANY, COMDAT_NODUPLICATES, COMDAT_SAME_SIZE, COMDAT_EXACT_MATCH};
    // The duplicate handling takes two bits at positions 18 and 19, which the shift turns into an
    // index from 0 to 3. If those flag bits move, this shift and the order of the table have to
    // follow.
    aux->aux.section.selection = selections[(s->flags & KOV_SEC_LINK_DUPLICATES) >> 18];
    symbols_of[s].move = true;
  }

  // Each moved definition goes in front of the first symbol of its section; the others keep their order.
  void move_definitions_first() {
    // The indices in symbols_of describe the old order, so this runs after the last section
    // header, when definition_aux is no longer needed, and before the symbols are numbered.
    std::vector<kov_symbol*> moved_before(file->symbol_count, nullptr);
    std::vector<bool> skip(file->symbol_count, false);
    bool any = false;
    for (const auto& [section, place] : symbols_of) {
      // Two sections never share a first index, as each symbol belongs to one output section, so
      // each slot of moved_before is set at most once.
      if (!place.move || place.definition == place.first) continue;
      moved_before[place.first] = file->output_symbols[place.definition];
      skip[place.definition] = true;
      any = true;
    }
    if (!any) return;
    std::vector<kov_symbol*> order;
    order.reserve(file->symbol_count);
    for (uint32_t i = 0; i < file->symbol_count; ++i) {
      // With the symbols A, B, D, where A is the first and D the definition of one section, the
      // order becomes D, A, B. The total stays the same, so the array is overwritten in place.
      if (moved_before[i] != nullptr) order.push_back(moved_before[i]);
      if (!skip[i]) order.push_back(file->output_symbols[i]);
    }
    std::copy(order.begin(), order.end(), file->output_symbols);
  }

  bool write_section_header(kov_section* s, uint64_t* string_offset) {
    coff_internal_section_header h{};
    if (!name_field(s, h.name, string_offset)) return false;
    bool lib = std::strcmp(s->name, ".lib") == 0;
    h.virtual_address = lib ? 0 : s->vma;
    // The field has three meanings: the LMA in plain COFF, the virtual size in an image and zero
    // in a PE object.
    h.physical_address = form == coff_output_form::plain ? s->lma : image() ? virtual_size(s) : 0;
    h.size = s->size;
    // An empty or uninitialised section keeps position 0, so a reader does not look for contents
    // in the file.
    if (s->size != 0 && (s->flags & (KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS)) != 0)
      h.raw_data_pos = static_cast<uint64_t>(s->file_pos);
    h.reloc_pos = static_cast<uint64_t>(s->reloc_file_pos);
    h.reloc_count = s->reloc_count;
    h.line_pos = static_cast<uint64_t>(s->line_file_pos);
    h.line_count = s->line_count;
    h.flags = header_flags(s);
    // The alignment field belongs to objects; in a file that is executable or dynamic the
    // addresses have been assigned and the field is left out.
    if (pe() && (file->flags & (KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) == 0) {
      uint32_t alignment = 0;
      if (!coff_alignment_field(file, s, &alignment)) return false;
      h.flags |= alignment;
    }
    if (form == coff_output_form::pe_object) mark_comdat(s, &h.flags);
    uint8_t ext[COFF_SECTION_HEADER_SIZE] = {};
    // Zero from the conversion means a count that could not be stored, and it stops the writer
    // before a misleading header reaches the file.
    return r->section_header_out(file, &h, ext) != 0 && write_all(file, ext, r->section_header_size);
  }

  bool write_section_headers() {
    if (!seek_to(file, r->file_header_size + (executable ? r->optional_header_size : 0))) return false;
    try {
      index_section_symbols();
      // The string table opens with its own four-byte size, so the first name stands at offset 4.
      uint64_t string_offset = 4;
      for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
        if (image() && std::strcmp(s->name, ".reloc") == 0) pe_data(file)->reloc_section_seen = 1;
        else if ((s->flags & KOV_SEC_DEBUGGING) != 0) debugging_sections = true;
        if (!write_section_header(s, &string_offset)) return false;
        any_relocs |= s->reloc_count != 0;
        any_lines |= s->line_count != 0;
        if (std::strcmp(s->name, ".text") == 0) text = s;
        else if (std::strcmp(s->name, ".data") == 0) data_section = s;
        else if (std::strcmp(s->name, ".bss") == 0) bss = s;
      }
      move_definitions_first();
      return true;
    } catch (const std::bad_alloc&) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return false;
    }
  }

  void fill_file_header() {
    header.section_count = file->section_count;
    header.optional_header_size = executable ? static_cast<uint16_t>(r->optional_header_size) : 0;
    uint16_t flags = 0;
    if (image()) {
      // For an image the flag follows the ".reloc" section seen while the headers were written,
      // not the relocation counts of the sections.
      if (pe_data(file)->reloc_section_seen == 0) flags |= COFF_F_RELFLG;
      if (!any_lines) flags |= COFF_F_LNNO;
      if (executable) flags |= COFF_F_EXEC;
      if (!debugging_sections) flags |= PE_F_DEBUG_STRIPPED;
      if ((pe_data(file)->header_flags_read & PE_F_LARGE_ADDRESS_AWARE) != 0) flags |= PE_F_LARGE_ADDRESS_AWARE;
    } else {
      if (!any_relocs) flags |= COFF_F_RELFLG;
      if (!any_lines) flags |= COFF_F_LNNO;
      if (executable) flags |= COFF_F_EXEC;
    }
    // 32-bit machine: every i386 file, and plain COFF by its byte order.
    if (!is_amd64_family(file)) flags |= file->target->header_order == KOV_BIG_ENDIAN ? 0x0200 : COFF_F_AR32WR;
    header.flags = flags;
    // The machine number follows the hooks within the i386 family; for any other architecture it
    // stays 0.
    bool i386_family = kov_file_arch(file) == KOV_ARCH_I386;
    header.machine = !i386_family ? 0 : is_amd64_family(file) ? COFF_MACHINE_AMD64 : COFF_MACHINE_I386;
  }

  // The output's symbols from the first undefined one on, by name (the first of each name), made when a relocation
  // first needs them.
  struct undefined_names {
    uint32_t first;
    bool made = false;
    // The keys point into the names of the symbols, so those names must live as long as the map,
    // which is made and dropped within one call of write_symbols_and_relocations.
    std::unordered_map<std::string_view, uint32_t> index;
  };

  // A relocation against a symbol of another file names the output's own undefined symbol of that name, when
  // there is one.
  kov_symbol** output_slot_for(kov_symbol** slot, undefined_names* undefined) {
    if (slot == nullptr || *slot == nullptr || (*slot)->owner == file || file->output_symbols == nullptr) return slot;
    if (!undefined->made) {
      // An emplace does not replace an entry, so the first symbol of a name wins. Building the map
      // once saves a search through the symbols for every relocation.
      for (uint32_t j = undefined->first; j < file->symbol_count; ++j)
        if (file->output_symbols[j] != nullptr && file->output_symbols[j]->name != nullptr)
          undefined->index.emplace(file->output_symbols[j]->name, j);
      undefined->made = true;
    }
    auto it = undefined->index.find((*slot)->name != nullptr ? (*slot)->name : "");
    // Without a match the foreign symbol itself is used, and the index test in write_relocations
    // still applies to it.
    return it != undefined->index.end() ? &file->output_symbols[it->second] : slot;
  }

  bool write_relocations(kov_section* s, undefined_names* undefined) {
    if (!seek_to(file, static_cast<uint64_t>(s->reloc_file_pos))) return false;
    uint8_t ext[COFF_RELOC_SIZE];
    if (overflows(s)) {
      // The entry counts itself: for 0x10000 relocations its address field is 0x10001, from which
      // the reader takes one off again.
      coff_internal_reloc count{uint64_t{s->reloc_count} + 1, 0, 0};
      r->reloc_out(file, &count, ext);
      if (!write_all(file, ext, r->reloc_size)) return false;
    }
    auto** relocs = static_cast<kov_reloc_entry**>(s->output_relocs);
    for (uint32_t i = 0; i < s->reloc_count; ++i) {
      kov_reloc_entry* q = relocs != nullptr ? relocs[i] : nullptr;
      if (q == nullptr || q->howto == nullptr) {
        kov_report_error("%pB: relocation %u of section %pA has no type", file, i, s);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      coff_internal_reloc n{};
      // The file holds addresses, not offsets into the section, so the VMA is added.
      n.address = q->address + s->vma;
      n.type = static_cast<uint16_t>(q->howto->type);
      kov_symbol** slot = output_slot_for(q->symbol, undefined);
      kov_symbol* symbol = slot != nullptr ? *slot : nullptr;
      if (symbol != nullptr) {
        if (symbol->section != nullptr && kov_is_absolute_section(symbol->section) &&
            (symbol->flags & KOV_SYM_SECTION_SYM) != 0) {
          n.symbol_index = -1;
        } else if (symbol->user_data.i >= static_cast<uint64_t>(data->index_map_size < 0 ? 0 : data->index_map_size)) {
          kov_report_error("%pB: reloc against a non-existent symbol index: %ld", file,
                           static_cast<long>(symbol->user_data.i));
          kov_set_error(KOV_ERR_BAD_VALUE);
          return false;
        } else {
          n.symbol_index = static_cast<int32_t>(symbol->user_data.i);
        }
      }
      r->reloc_out(file, &n, ext);
      if (!write_all(file, ext, r->reloc_size)) return false;
    }
    return true;
  }

  // Symbols, strings and line numbers go out before the relocations, which name the symbols by their written
  // index. Relocations are written even without symbols: those against no symbol or the absolute section need none.
  bool write_symbols_and_relocations() {
    // A final link wrote the symbols, strings, line numbers and relocations itself, at the places laid out here.
    if (data->link_control != nullptr && !has_symbols()) return true;
    uint32_t first_undefined = 0;
    if (has_symbols()) {
      if (!coff_order_and_number_symbols(file, &first_undefined)) return false;
      coff_resolve_entry_pointers(file);
      if (!coff_write_symbol_table(file)) return false;
      if (!coff_write_line_numbers(file)) return false;
    } else {
      data->raw_symbol_count = 0;
      data->index_map_size = 0;
      // The string table follows the symbols, so it is written through the symbol writer even with
      // no symbols: the section headers already refer to their long names by offset.
      if (long_names_used && !data->strings_written && !coff_write_symbol_table(file)) return false;
    }
    undefined_names undefined{first_undefined, false, {}};
    for (kov_section* s = file->first_section; s != nullptr; s = s->next)
      if (s->reloc_count != 0 && !write_relocations(s, &undefined)) return false;
    return true;
  }

  void fill_symbol_fields() {
    // Can be filled only now, as the raw count, aux entries included, is known once the symbols
    // are written.
    header.symbol_count = data->raw_symbol_count;
    if (header.symbol_count == 0) {
      header.flags |= COFF_F_LSYMS;
      // Without symbols the string table, when there is one, holds the long section names.
      header.symbol_table_pos = long_names_used ? data->symbol_table_pos : 0;
    } else {
      header.symbol_table_pos = data->symbol_table_pos;
    }
  }

  void fill_optional_header() {
    // Filled for each file, but write_headers puts it out only for an executable.
    optional.magic = is_amd64_family(file) ? 0x20b : 0x10b;
    if (text != nullptr) {
      optional.text_size = text->size;
      if (text->size != 0) optional.text_start = text->vma;
    }
    if (data_section != nullptr) {
      optional.data_size = data_section->size;
      optional.data_start = data_section->vma;
    }
    if (bss != nullptr) {
      optional.bss_size = bss->size;
      // An uninitialised section that lies below the data moves the start of data down to it.
      if (bss->size != 0 && bss->vma < optional.data_start) optional.data_start = bss->vma;
    }
    optional.entry = file->start_address;
  }

  bool write_headers() {
    // Runs after the headers have been filled in and before they are written, while the rest of
    // the file is already in place.
    if (pe() && pe_data(file)->before_write_hook != nullptr) pe_data(file)->before_write_hook(file);
    if (!seek_to(file, 0)) return false;
    // Large enough for the image form of the file header, which is longer than that of an object;
    // the hooks give the size that is really written.
    uint8_t ext[PE_IMAGE_FILE_HEADER_SIZE] = {};
    if (r->file_header_out(file, &header, ext) == 0 || !write_all(file, ext, r->file_header_size)) return false;
    if (!executable) return true;
    uint8_t optional_ext[PE32PLUS_OPTIONAL_HEADER_SIZE] = {};
    r->optional_header_out(file, &optional, optional_ext);
    return write_all(file, optional_ext, r->optional_header_size);
  }
};

}  // namespace

bool coff_write_file(kov_file* file, coff_output_form form) {
  // Any failing write below is a system error unless the failing step says otherwise.
  kov_set_error(KOV_ERR_SYSTEM_CALL);
  // Each step depends on the ones before: positions need the layout, the section headers need the
  // positions, the relocations need the numbered symbols, and the file header, though first in the
  // file, needs the symbol count and so goes out last.
  coff_writer w(file, form);
  if (!w.lay_out()) return false;
  if (!w.place_relocations_and_lines()) return false;
  if (!w.write_section_headers()) return false;
  w.fill_file_header();
  if (!w.write_symbols_and_relocations()) return false;
  w.fill_symbol_fields();
  w.fill_optional_header();
  return w.write_headers();
}

// Both entry points share coff_write_file; the form alone decides about overflow entries, long
// names, alignment fields and the kind of section flags.
bool pe_write_object(kov_file* file) { return coff_write_file(file, coff_output_form::pe_object); }

bool coff_write_object(kov_file* file) { return coff_write_file(file, coff_output_form::plain); }
