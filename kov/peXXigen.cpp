// Generic PE code for PE32 and PE32+: the optional header and data directories, the image file header, the PE
// section header and symbol-table conversions, the debug directory and CodeView records, resource trees, and the
// dump of a file's private headers.
#include "kov/coff.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Converts the PE parts of a COFF file between stored bytes and internal records, and dumps,
// copies and merges them. One pair of routines handles both optional header forms, steered by a
// layout table, and bytes pass through the target's load and store functions. Resource trees are
// parsed into linked tables, measured, and written through four running cursors; the rewrite and
// the merge after a link share these steps. The link postscript fills directory entries that
// depend on final symbol addresses, while the copy routines carry header data over and then
// correct file positions.
uint64_t get16(kov_file* f, const uint8_t* p) { return f->target->load_header_u16(p); }
uint64_t get32(kov_file* f, const uint8_t* p) { return f->target->load_header_u32(p); }
uint64_t get64(kov_file* f, const uint8_t* p) { return f->target->load_header_u64(p); }
void put16(kov_file* f, uint64_t v, uint8_t* p) { f->target->store_header_16(v, p); }
void put32(kov_file* f, uint64_t v, uint8_t* p) { f->target->store_header_32(v, p); }
void put64(kov_file* f, uint64_t v, uint8_t* p) { f->target->store_header_64(v, p); }

// Where the two layouts put the fields that move: PE32+ has no BaseOfData and wider image base and stack and heap
// sizes.
struct optional_layout {
  bool pe32plus;
  // Byte offsets from the start of the optional header, for the fields whose place depends on the
  // form. Fields found at the same offset in both forms are written as plain numbers in the
  // conversion routines.
  unsigned image_base, stack_reserve, stack_commit, heap_reserve, heap_commit, loader_flags, rva_count, directories;
  unsigned wide;  // bytes of the image base and the stack and heap sizes
  unsigned size;
};
constexpr optional_layout PE32_LAYOUT = {false, 28, 72, 76, 80, 84, 88, 92, 96, 4, PE32_OPTIONAL_HEADER_SIZE};
// The image base starts at 24, where PE32 keeps BaseOfData, because it is 8 bytes wide here. The
// four stack and heap sizes also take 8 bytes each, so the loader flags move from 88 to 104, which
// is 72 + 4 * 8.
constexpr optional_layout PE32PLUS_LAYOUT = {true, 24, 72, 80, 88, 96, 104, 108, 112, 8, PE32PLUS_OPTIONAL_HEADER_SIZE};

uint64_t get_wide(kov_file* f, const uint8_t* p, const optional_layout& l) {
  return l.wide == 8 ? get64(f, p) : get32(f, p);
}
void put_wide(kov_file* f, uint64_t v, uint8_t* p, const optional_layout& l) {
  if (l.wide == 8) put64(f, v, p);
  else put32(f, v, p);
}

// Values are kept twice. The pe part holds them as stored, relative to the image base; the
// a.out-style fields beside it start out equal and are made absolute at the end, once the image
// base is known. The directory count must also be read before the directory entries it governs.
void optional_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in,
                        const optional_layout& l) {
  pe_optional_header& pe = in->pe;
  in->magic = pe.magic = static_cast<uint16_t>(get16(file, ext));
  // This takes in the same two bytes that are read next, one by one, as the major and minor linker
  // version.
  in->version_stamp = static_cast<uint16_t>(get16(file, ext + 2));
  pe.major_linker_version = ext[2];
  pe.minor_linker_version = ext[3];
  in->text_size = pe.size_of_code = get32(file, ext + 4);
  in->data_size = pe.size_of_initialized_data = get32(file, ext + 8);
  in->bss_size = pe.size_of_uninitialized_data = get32(file, ext + 12);
  in->entry = pe.address_of_entry_point = get32(file, ext + 16);
  in->text_start = pe.base_of_code = get32(file, ext + 20);
  // In PE32+ these four bytes are the low half of the image base, so data_start is left as the
  // caller had it.
  if (!l.pe32plus) in->data_start = pe.base_of_data = get32(file, ext + 24);
  pe.image_base = get_wide(file, ext + l.image_base, l);
  pe.section_alignment = static_cast<uint32_t>(get32(file, ext + 32));
  pe.file_alignment = static_cast<uint32_t>(get32(file, ext + 36));
  pe.major_os_version = static_cast<uint16_t>(get16(file, ext + 40));
  pe.minor_os_version = static_cast<uint16_t>(get16(file, ext + 42));
  pe.major_image_version = static_cast<uint16_t>(get16(file, ext + 44));
  pe.minor_image_version = static_cast<uint16_t>(get16(file, ext + 46));
  pe.major_subsystem_version = static_cast<uint16_t>(get16(file, ext + 48));
  pe.minor_subsystem_version = static_cast<uint16_t>(get16(file, ext + 50));
  pe.win32_version = static_cast<uint32_t>(get32(file, ext + 52));
  pe.size_of_image = static_cast<uint32_t>(get32(file, ext + 56));
  pe.size_of_headers = static_cast<uint32_t>(get32(file, ext + 60));
  pe.checksum = static_cast<uint32_t>(get32(file, ext + 64));
  pe.subsystem = static_cast<uint16_t>(get16(file, ext + 68));
  pe.dll_characteristics = static_cast<uint16_t>(get16(file, ext + 70));
  pe.size_of_stack_reserve = get_wide(file, ext + l.stack_reserve, l);
  pe.size_of_stack_commit = get_wide(file, ext + l.stack_commit, l);
  pe.size_of_heap_reserve = get_wide(file, ext + l.heap_reserve, l);
  pe.size_of_heap_commit = get_wide(file, ext + l.heap_commit, l);
  pe.loader_flags = static_cast<uint32_t>(get32(file, ext + l.loader_flags));
  pe.number_of_rva_and_sizes = static_cast<uint32_t>(get32(file, ext + l.rva_count));
  // A count above the table's size cannot be believed, so it becomes 0 and the loop below then
  // clears all slots without reading one. The routine returns nothing: the failure shows in the
  // message and the error code.
  if (pe.number_of_rva_and_sizes > PE_DATA_DIRECTORY_COUNT) {
    kov_report_error("%pB: aout header specifies an invalid number of data-directory entries: %u", file,
                     pe.number_of_rva_and_sizes);
    kov_set_error(KOV_ERR_BAD_VALUE);
    pe.number_of_rva_and_sizes = 0;
  }
  for (unsigned i = 0; i < PE_DATA_DIRECTORY_COUNT; ++i) {
    pe_data_directory& d = pe.data_directory[i];
    d = {};
    // Slots past the stored count were just cleared and stay so. Later code can therefore index
    // the whole table without looking at the count.
    if (i >= pe.number_of_rva_and_sizes) continue;
    const uint8_t* entry = ext + l.directories + 8 * i;
    d.size = static_cast<uint32_t>(get32(file, entry + 4));
    // An address that comes with a zero size is dropped, which makes an empty entry zero in both
    // halves.
    if (d.size != 0) d.virtual_address = get32(file, entry);
  }
  // The a.out part holds absolute addresses.
  uint64_t base = pe.image_base;
  // PE32 addresses wrap at 32 bits, PE32+ addresses do not. With an image base of 0x400000 an
  // entry point of 0x1000 becomes 0x401000.
  auto absolute = [&](uint64_t v) { return l.pe32plus ? v + base : (v + base) & 0xffffffffu; };
  // Zero means that there is no entry point and must stay zero; adding the base would turn it into
  // the address of the image itself. The section starts are likewise moved only when there is text
  // or data to start.
  if (in->entry != 0) in->entry = absolute(in->entry);
  if (in->text_size != 0) in->text_start = absolute(in->text_start);
  if (!l.pe32plus && in->data_size != 0) in->data_start = absolute(in->data_start);
}

// Rounds up to a multiple of the alignment, which need not be a power of two: 0x201 at 0x200 gives
// 0x400. An alignment of 0 leaves the value as it is. The result is cut to 32 bits.
uint32_t round_up(uint64_t value, uint64_t alignment) {
  if (alignment == 0) return static_cast<uint32_t>(value);
  return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

// The reverse of optional_header_in, with two differences. Code, data, image and header sizes are
// worked out from the section list instead of being taken from the caller, and the results are
// also left in the file's pe_header. The addresses in the caller's record are made relative in
// place, so a second call with the same record would subtract the image base twice.
unsigned optional_header_out(kov_file* file, coff_internal_optional_header* in, uint8_t* ext,
                             const optional_layout& l) {
  pe_file_data* data = pe_data(file);
  pe_optional_header& pe = data->pe_header;
  uint64_t ib = pe.image_base;
  uint32_t fa = pe.file_alignment, sa = pe.section_alignment;
  auto relative = [&](uint64_t v) { return l.pe32plus ? v - ib : (v - ib) & 0xffffffffu; };
  if (in->text_size != 0) in->text_start = relative(in->text_start);
  if (in->data_size != 0) in->data_start = relative(in->data_start);
  if (in->entry != 0) in->entry = relative(in->entry);
  in->bss_size = round_up(in->bss_size, fa);
  pe.number_of_rva_and_sizes = PE_DATA_DIRECTORY_COUNT;
  // These calls must come before the section loop: a section found here is marked as data, and the
  // loop adds up data sizes by that mark. An entry whose section does not exist keeps what it
  // held.
  pe_fill_directory_entry(file, &pe, 0, ".edata", ib);
  pe_fill_directory_entry(file, &pe, 2, ".rsrc", ib);
  pe_fill_directory_entry(file, &pe, 3, ".pdata", ib);
  // An import directory that already has an address is kept, since pe_link_postscript works out a
  // narrower range from the .idata$ symbols than the whole section would give.
  if (pe.data_directory[1].virtual_address == 0) pe_fill_directory_entry(file, &pe, 1, ".idata", ib);
  if (data->reloc_section_seen != 0) pe_fill_directory_entry(file, &pe, 5, ".reloc", ib);

  uint64_t code = 0, initialised = 0;
  uint32_t image_size = 0, header_size = 0;
  bool header_found = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    uint32_t rounded = round_up(static_cast<uint32_t>(s->size), fa);
    // Empty sections take no part: they neither set the header size nor stretch the image.
    if (rounded == 0) continue;
    if (!header_found) {
      // The headers end where the first non-empty section of the list starts in the file, so this
      // relies on the list being in file order.
      header_size = static_cast<uint32_t>(s->file_pos);
      header_found = true;
    }
    if ((s->flags & KOV_SEC_CODE) != 0) code += rounded;
    if ((s->flags & KOV_SEC_DATA) != 0) initialised += rounded;
    coff_section_extra* extra = coff_extra(s);
    // Each section with PE data overwrites the size, so the last one decides and the list must be
    // in address order. A virtual size of 0x1234 at RVA 0x5000, with alignments 0x200 and 0x1000,
    // goes to 0x1400, then 0x2000, and gives an image size of 0x7000.
    if (extra != nullptr && extra->pe != nullptr)
      image_size = static_cast<uint32_t>(round_up(round_up(extra->pe->virtual_size, fa), sa) + s->vma - ib);
  }
  in->text_size = code;
  in->data_size = initialised;
  pe.size_of_image = image_size;
  pe.size_of_headers = header_size;

  std::memset(ext, 0, l.size);
  put16(file, in->magic, ext);
  // A constant goes out here; the version stamp and linker versions read from an input are not
  // carried over.
  put16(file, 0x2502, ext + 2);
  put32(file, in->text_size, ext + 4);
  put32(file, in->data_size, ext + 8);
  put32(file, in->bss_size, ext + 12);
  put32(file, in->entry, ext + 16);
  put32(file, in->text_start, ext + 20);
  if (!l.pe32plus) put32(file, in->data_start, ext + 24);
  put_wide(file, pe.image_base, ext + l.image_base, l);
  put32(file, pe.section_alignment, ext + 32);
  put32(file, pe.file_alignment, ext + 36);
  put16(file, pe.major_os_version, ext + 40);
  put16(file, pe.minor_os_version, ext + 42);
  put16(file, pe.major_image_version, ext + 44);
  put16(file, pe.minor_image_version, ext + 46);
  put16(file, pe.major_subsystem_version, ext + 48);
  put16(file, pe.minor_subsystem_version, ext + 50);
  put32(file, pe.win32_version, ext + 52);
  put32(file, pe.size_of_image, ext + 56);
  put32(file, pe.size_of_headers, ext + 60);
  put32(file, pe.checksum, ext + 64);
  put16(file, pe.subsystem, ext + 68);
  put16(file, pe.dll_characteristics, ext + 70);
  put_wide(file, pe.size_of_stack_reserve, ext + l.stack_reserve, l);
  put_wide(file, pe.size_of_stack_commit, ext + l.stack_commit, l);
  put_wide(file, pe.size_of_heap_reserve, ext + l.heap_reserve, l);
  put_wide(file, pe.size_of_heap_commit, ext + l.heap_commit, l);
  put32(file, pe.loader_flags, ext + l.loader_flags);
  put32(file, pe.number_of_rva_and_sizes, ext + l.rva_count);
  for (unsigned i = 0; i < PE_DATA_DIRECTORY_COUNT; ++i) {
    put32(file, pe.data_directory[i].virtual_address, ext + l.directories + 8 * i);
    put32(file, pe.data_directory[i].size, ext + l.directories + 8 * i + 4);
  }
  return l.size;
}

}  // namespace

void pe32_optional_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in) {
  optional_header_in(file, ext, in, PE32_LAYOUT);
}
void pe32plus_optional_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in) {
  optional_header_in(file, ext, in, PE32PLUS_LAYOUT);
}
unsigned pe32_optional_header_out(kov_file* file, coff_internal_optional_header* in, uint8_t* ext) {
  return optional_header_out(file, in, ext, PE32_LAYOUT);
}
unsigned pe32plus_optional_header_out(kov_file* file, coff_internal_optional_header* in, uint8_t* ext) {
  return optional_header_out(file, in, ext, PE32PLUS_LAYOUT);
}

// Points one directory entry at a whole named section. Without such a section, or without PE data
// on it, the entry is left untouched. The address is kept as an RVA, cut to 32 bits.
void pe_fill_directory_entry(kov_file* file, pe_optional_header* header, unsigned index, const char* name,
                             uint64_t image_base) {
  kov_section* s = kov_find_section_by_name(file, name);
  if (s == nullptr || coff_extra(s) == nullptr || coff_extra(s)->pe == nullptr) return;
  pe_data_directory& d = header->data_directory[index];
  // The size is the virtual one, not the size in the file. When it is 0 the entry's address is not
  // changed either.
  d.size = static_cast<uint32_t>(coff_extra(s)->pe->virtual_size);
  if (d.size != 0) {
    d.virtual_address = (s->vma - image_base) & 0xffffffffu;
    s->flags |= KOV_SEC_DATA;
  }
}

// A test to be passed to kov_first_section_where, with a pointer to the address as its argument.
// The first comparison keeps the subtraction from wrapping. A match means that the address can be
// written as a 32-bit offset from the section, which pe_symbol_out relies on.
bool pe_section_within_4g_of(kov_file*, kov_section* section, void* address) {
  uint64_t a = *static_cast<const uint64_t*>(address);
  return section->vma <= a && a - section->vma < (uint64_t{1} << 32);
}

// The range is half open: a section at 0x1000 of size 0x200 holds 0x11ff but not 0x1200, and an
// empty section holds nothing.
bool pe_section_holds_address(kov_file*, kov_section* section, void* address) {
  uint64_t a = *static_cast<const uint64_t*>(address);
  return section->vma <= a && a - section->vma < section->size;
}

// ---------------------------------------------------------------------------------------------------------------
// File headers

namespace {

// The DOS header every written image starts with.
constexpr uint16_t dos_header_words[30] = {0x5a4d, 0x90, 3, 0, 4, 0, 0xffff, 0, 0xb8, 0, 0, 0, 0x40, 0, 0,
                                           0,      0,    0, 0, 0, 0, 0,      0, 0,    0, 0, 0, 0, 0,    0};
// The pieces before this offset fill it exactly: 30 words take bytes 0 to 59, this offset itself
// 60 to 63, and the 16 stub words 64 to 127. The signature follows at 128, which is 0x80.
constexpr uint32_t DOS_NEW_HEADER_OFFSET = 0x80;

}  // namespace

unsigned pe_image_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext) {
  pe_file_data* pe = pe_data(file);
  // The flag that says relocations were stripped must not stand when the file has a .reloc
  // section. It is also cleared when pe_copy_file_private_part found an input that had neither the
  // section nor the flag.
  if (pe->reloc_section_seen != 0 || pe->keep_reloc_flag != 0) in->flags &= ~COFF_F_RELFLG;
  if (pe->is_dll != 0) in->flags |= PE_F_DLL;
  std::memcpy(in->dos_words, dos_header_words, sizeof in->dos_words);
  in->e_lfanew = DOS_NEW_HEADER_OFFSET;
  std::memcpy(in->dos_stub, pe->dos_stub, sizeof in->dos_stub);
  in->pe_signature = 0x4550;
  put16(file, in->machine, ext + 132);
  put16(file, in->section_count, ext + 134);
  // A setting of -1 takes the current time; another value is written as it stands, which lets two
  // runs give the same bytes.
  uint32_t stamp = pe->time_stamp_setting == -1 ? static_cast<uint32_t>(std::time(nullptr))
                                                : static_cast<uint32_t>(pe->time_stamp_setting);
  put32(file, stamp, ext + 136);
  put32(file, in->symbol_table_pos, ext + 140);
  put32(file, in->symbol_count, ext + 144);
  put16(file, in->optional_header_size, ext + 148);
  put16(file, in->flags, ext + 150);
  for (unsigned i = 0; i < 30; ++i) put16(file, in->dos_words[i], ext + 2 * i);
  put32(file, in->e_lfanew, ext + 60);
  for (unsigned i = 0; i < 16; ++i) put32(file, in->dos_stub[i], ext + 64 + 4 * i);
  put32(file, in->pe_signature, ext + 128);
  return PE_IMAGE_FILE_HEADER_SIZE;
}

unsigned pe_object_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext) {
  coff_file_header_out(file, in, ext);
  return COFF_FILE_HEADER_SIZE;
}

// ---------------------------------------------------------------------------------------------------------------
// Section headers

namespace {

struct known_section {
  const char* name;
  uint32_t characteristics;
};

constexpr known_section known_sections[] = {
    {".arch", 0x42400040},  {".bss", 0xc0000080},  {".data", 0xc0000040}, {".edata", 0x40000040},
    {".idata", 0xc0000040}, {".pdata", 0x40000040}, {".rdata", 0x40000040}, {".reloc", 0x42000040},
    {".rsrc", 0xc0000040},  {".text", 0x60000020}, {".tls", 0xc0000040},  {".xdata", 0x40000040},
};

// The header's name field has no terminator when it is full, so all 8 bytes are compared against
// the zero-padded table name. A longer name such as .text$a therefore does not pass for .text.
const known_section* known_section_of(const char name[8]) {
  for (const known_section& k : known_sections) {
    char padded[8] = {};
    std::memcpy(padded, k.name, std::strlen(k.name));
    if (std::memcmp(padded, name, 8) == 0) return &k;
  }
  return nullptr;
}

}  // namespace

// Writes one section header and returns its size, or 0 with an error set when the line count does
// not fit. The flags in the caller's record are changed along the way, and the header receives
// these changed flags.
unsigned pe_section_header_out(kov_file* file, coff_internal_section_header* in, uint8_t* ext) {
  pe_file_data* pe = pe_data(file);
  uint64_t ib = pe->pe_header.image_base;
  std::memcpy(ext, in->name, 8);
  // For a section below the image base the difference wraps. Both cases that follow are reported,
  // and the low 32 bits are written in either.
  uint64_t rva = in->virtual_address - ib;
  if (in->virtual_address < ib) kov_report_error("%pB:%.8s: section below image base", file, in->name);
  else if (rva > 0xffffffffu) kov_report_error("%pB:%.8s: RVA truncated", file, in->name);
  put32(file, rva, ext + 12);
  // The target's name tells images from object files. An object section has a virtual size of 0
  // and its full raw size. In an image, physical_address carries the virtual size, while a bss
  // section of 0x300 bytes gets a virtual size of 0x300 and a raw size of 0.
  bool image = std::strncmp(file->target->name, "pei-", 4) == 0;
  uint64_t virtual_size = 0, raw_size = in->size;
  if (image) {
    bool bss = (in->flags & STYP_BSS) != 0;
    virtual_size = bss ? in->size : in->physical_address;
    raw_size = bss ? 0 : in->size;
  }
  put32(file, virtual_size, ext + 8);
  put32(file, raw_size, ext + 16);
  put32(file, in->raw_data_pos, ext + 20);
  put32(file, in->reloc_pos, ext + 24);
  put32(file, in->line_pos, ext + 28);
  if (const known_section* k = known_section_of(in->name); k != nullptr) {
    // The write bit is taken from every known section except .text in a file that does not ask for
    // protected text. The table's own bits are added afterwards, so a section whose entry includes
    // the write bit gets it back.
    bool keep_write = std::strcmp(k->name, ".text") == 0 && (file->flags & KOV_FILE_WP_TEXT) == 0;
    if (!keep_write) in->flags &= ~IMAGE_SCN_MEM_WRITE;
    in->flags |= k->characteristics;
  }
  put32(file, in->flags, ext + 36);
  kov_link_info* link = pe->coff.link_control;
  if (link != nullptr && link->output_kind == KOV_LINK_OUTPUT_PDE && std::memcmp(in->name, ".text\0\0\0", 8) == 0) {
    // A fixed-address executable's text has no relocations: the field carries the high half of the line count.
    put16(file, in->line_count & 0xffff, ext + 34);
    // Together the two fields hold 32 bits: a count of 0x12345 puts 0x2345 at offset 34 and 1
    // here.
    put16(file, in->line_count >> 16, ext + 32);
    return COFF_SECTION_HEADER_SIZE;
  }
  unsigned result = COFF_SECTION_HEADER_SIZE;
  // Too many line numbers make the header fail, yet the field is filled with its highest value and
  // the relocation count below is still written.
  if (in->line_count > 0xffff) {
    kov_report_error("%pB: line number overflow: 0x%lx > 0xffff", file, static_cast<unsigned long>(in->line_count));
    kov_set_error(KOV_ERR_TRUNCATED);
    put16(file, 0xffff, ext + 34);
    result = 0;
  } else {
    put16(file, in->line_count, ext + 34);
  }
  // A count of exactly 0xffff also takes the other branch, because that value in the field marks
  // an overflow.
  if (in->reloc_count < 0xffff) {
    put16(file, in->reloc_count, ext + 32);
  } else {
    put16(file, 0xffff, ext + 32);
    in->flags |= IMAGE_SCN_LNK_NRELOC_OVFL;
    // The flags were stored further up, before the overflow bit was known, so they are written
    // again.
    put32(file, in->flags, ext + 36);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols, aux entries and line numbers

void pe_symbol_in(kov_file* file, const uint8_t* ext, coff_internal_symbol* in) {
  coff_symbol_in(file, ext, in);
  // Only section symbols need work. Each one that succeeds leaves as a static symbol of value 0
  // with a valid section number, so later code needs no case of its own for them.
  if (in->storage_class != C_SECTION) return;
  in->value = 0;
  if (in->section_number != 0) {
    in->storage_class = C_STAT;
    return;
  }
  // A section symbol without a section names an empty section, made when the file has none of that name.
  char buffer[9];
  // The buffer has room for a name that fills all 8 bytes of the symbol's field, and its
  // terminator.
  const char* name = coff_symbol_name_of(file, in, buffer);
  if (name == nullptr) {
    kov_report_error("%pB: unable to find name for empty section", file);
    kov_set_error(KOV_ERR_INVALID_TARGET);
    return;
  }
  if (kov_section* s = kov_find_section_by_name(file, name); s != nullptr) in->section_number = s->target_index;
  if (in->section_number == 0) {
    // The new section gets a number one above the highest in use, so it cannot clash with a
    // section already read: with numbers 1 to 5 taken it becomes 6.
    int32_t highest = 0;
    for (kov_section* s = file->first_section; s != nullptr; s = s->next)
      if (s->target_index > highest) highest = s->target_index;
    // The name may lie in the local buffer, so the section needs a copy that outlives this call.
    char* copy = coff_copy_name(file, name, std::strlen(name));
    if (copy == nullptr) {
      kov_report_error("%pB: out of memory creating name for empty section", file);
      return;
    }
    kov_section* s = kov_add_section_anyhow_flags(file, copy, KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_DATA |
                                                                  KOV_SEC_HAS_CONTENTS);
    if (s == nullptr) {
      kov_report_error("%pB: unable to create fake empty section", file);
      return;
    }
    s->vma = s->lma = 0;
    s->size = 0;
    s->file_pos = s->reloc_file_pos = s->line_file_pos = 0;
    s->reloc_count = s->line_count = 0;
    s->alignment_power = 2;
    s->target_index = highest + 1;
    in->section_number = highest + 1;
  }
  in->storage_class = C_STAT;
}

// A symbol's value field has 32 bits. An absolute value beyond that is expressed as an offset from
// a section less than 4 GiB below it: 0x140001000 with a section at 0x140000000 becomes 0x1000 in
// that section. With no such section the symbol goes on unchanged. The caller's record is
// modified.
unsigned pe_symbol_out(kov_file* file, coff_internal_symbol* in, uint8_t* ext) {
  if (in->value > 0xffffffffu && in->section_number == COFF_N_ABS) {
    uint64_t value = in->value;
    kov_section* home = kov_first_section_where(file, pe_section_within_4g_of, &value);
    if (home != nullptr) {
      in->value -= home->vma;
      in->section_number = home->target_index;
    }
  }
  return coff_symbol_out(file, in, ext);
}

void pe_aux_in(kov_file* file, const uint8_t* ext, uint16_t type, uint8_t storage_class, unsigned index,
               unsigned aux_count, coff_internal_aux_entry* in) {
  // A static, hidden or line-class symbol of type 0 carries a section definition. That form and
  // file names are handled here, and the other kinds go to the common COFF code. pe_aux_out must
  // use the same test, or entries would not survive being read and written.
  bool section_definition =
      (storage_class == C_STAT || storage_class == C_HIDDEN || storage_class == C_LINE) && type == 0;
  if (storage_class != C_FILE && !section_definition) {
    coff_aux_in(file, ext, type, storage_class, index, aux_count, in);
    return;
  }
  *in = {};
  if (storage_class == C_FILE) {
    // A first byte other than zero means the name is stored in place and may fill the whole entry
    // without a terminator. Otherwise the second word is the name's offset.
    if (ext[0] != 0) std::memcpy(in->file.name, ext, COFF_SYMBOL_SIZE);
    else in->file.offset = static_cast<uint32_t>(get32(file, ext + 4));
    return;
  }
  coff_section_aux_in(file, ext, true, in);
}

unsigned pe_aux_out(kov_file* file, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                    unsigned index, unsigned aux_count, uint8_t* ext) {
  bool section_definition =
      (storage_class == C_STAT || storage_class == C_HIDDEN || storage_class == C_LINE) && type == 0;
  if (storage_class != C_FILE && !section_definition)
    return coff_aux_out(file, in, type, storage_class, index, aux_count, ext);
  // Clearing the entry first means that bytes not covered by the chosen form go out as zeros.
  std::memset(ext, 0, COFF_SYMBOL_SIZE);
  if (storage_class == C_FILE) {
    if (in->file_name_inline()) {
      std::memcpy(ext, in->file.name, COFF_SYMBOL_SIZE);
    } else {
      // The zero first word is what tells pe_aux_in to take the next word as an offset instead of
      // reading a name.
      put32(file, 0, ext);
      put32(file, in->file.offset, ext + 4);
    }
    return COFF_SYMBOL_SIZE;
  }
  coff_section_aux_out(file, in, true, ext);
  return COFF_SYMBOL_SIZE;
}

void pe_line_in(kov_file* file, const uint8_t* ext, coff_internal_line_number* in) { coff_line_in(file, ext, in); }
unsigned pe_line_out(kov_file* file, const coff_internal_line_number* in, uint8_t* ext) {
  return coff_line_out(file, in, ext);
}

// ---------------------------------------------------------------------------------------------------------------
// Debug directory and CodeView records

void pe_debug_entry_in(kov_file* file, const uint8_t* ext, pe_debug_entry* in) {
  in->characteristics = static_cast<uint32_t>(get32(file, ext));
  in->time_stamp = static_cast<uint32_t>(get32(file, ext + 4));
  in->major_version = static_cast<uint16_t>(get16(file, ext + 8));
  in->minor_version = static_cast<uint16_t>(get16(file, ext + 10));
  in->type = static_cast<uint32_t>(get32(file, ext + 12));
  in->size_of_data = static_cast<uint32_t>(get32(file, ext + 16));
  // This is an RVA, while the next field is a position in the file. A copy that moves sections
  // within the file leaves the first valid and the second stale; update_debug_directory works out
  // the second from the first.
  in->address_of_raw_data = static_cast<uint32_t>(get32(file, ext + 20));
  in->pointer_to_raw_data = static_cast<uint32_t>(get32(file, ext + 24));
}

unsigned pe_debug_entry_out(kov_file* file, const pe_debug_entry* in, uint8_t* ext) {
  put32(file, in->characteristics, ext);
  put32(file, in->time_stamp, ext + 4);
  put16(file, in->major_version, ext + 8);
  put16(file, in->minor_version, ext + 10);
  put32(file, in->type, ext + 12);
  put32(file, in->size_of_data, ext + 16);
  put32(file, in->address_of_raw_data, ext + 20);
  put32(file, in->pointer_to_raw_data, ext + 24);
  return PE_DEBUG_ENTRY_SIZE;
}

// Reads the record at the file's current position, so the caller must have sought there. Null
// means a short read, an unknown signature, or a PDB 7.0 record that is too short; info may then
// be partly filled. PDB 2.0 needs 16 bytes, which the callers here check beforehand.
pe_codeview_info* pe_load_codeview_info(kov_file* file, uint64_t length, pe_codeview_info* info) {
  uint8_t buffer[257] = {};
  // At most 256 bytes are read into the 257 zeroed ones, so the last byte stays zero. The fields
  // used lie in the first 24 bytes, and a longer path at the end does no harm.
  uint64_t wanted = length < 256 ? length : 256;
  if (kov_io_read(buffer, wanted, file) != static_cast<int64_t>(wanted)) return nullptr;
  info->cv_signature = static_cast<uint32_t>(get32(file, buffer));
  info->age = 0;
  if (info->cv_signature == CVINFO_PDB70_SIGNATURE) {
    // Signature, GUID and age take 4 + 16 + 4 = 24 bytes, and at least one byte of path must
    // follow.
    if (length <= 24) return nullptr;
    info->age = static_cast<uint32_t>(get32(file, buffer + 20));
    // The GUID's numeric fields are stored so that its bytes read in their usual written order.
    kov_store_be32(kov_load_le32(buffer + 4), info->signature);
    kov_store_be16(kov_load_le16(buffer + 8), info->signature + 4);
    kov_store_be16(kov_load_le16(buffer + 10), info->signature + 6);
    std::memcpy(info->signature + 8, buffer + 12, 8);
    info->signature_length = 16;
    return info;
  }
  if (info->cv_signature == CVINFO_PDB20_SIGNATURE) {
    info->age = static_cast<uint32_t>(get32(file, buffer + 12));
    std::memcpy(info->signature, buffer + 8, 4);
    info->signature_length = 4;
    return info;
  }
  return nullptr;
}

// The position must fit a signed 64-bit offset before it is cast for the seek. Records of 16 bytes
// or fewer cannot hold the fields of either form.
pe_codeview_info* pe_load_codeview_at(kov_file* file, uint64_t position, uint64_t length, pe_codeview_info* info) {
  if (position > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) != 0)
    return nullptr;
  if (length <= 16) return nullptr;
  return pe_load_codeview_info(file, length, info);
}

unsigned pe_emit_codeview_rsds(kov_file* file, uint64_t position, const pe_codeview_info* info) {
  // The 24 fixed bytes and one zero byte, which stands for an empty path.
  constexpr unsigned RECORD_SIZE = 25;
  if (position > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) != 0)
    return 0;
  auto* record = static_cast<uint8_t*>(kov_heap_alloc(RECORD_SIZE));
  if (record == nullptr) return 0;
  put32(file, CVINFO_PDB70_SIGNATURE, record);
  // The GUID's first three fields are turned back from written order to little-endian order,
  // undoing what pe_load_codeview_info does. The last 8 bytes have the same order in both forms.
  kov_store_le32(kov_load_be32(info->signature), record + 4);
  kov_store_le16(kov_load_be16(info->signature + 4), record + 8);
  kov_store_le16(kov_load_be16(info->signature + 6), record + 10);
  std::memcpy(record + 12, info->signature + 8, 8);
  put32(file, info->age, record + 20);
  record[24] = 0;
  bool written = kov_io_write(record, RECORD_SIZE, file) == RECORD_SIZE;
  std::free(record);
  // Zero means failure here, since a written record always has a length.
  return written ? RECORD_SIZE : 0;
}

const char* pe_debug_type_name(uint32_t type) {
  constexpr const char* names[] = {"Unknown",   "COFF",          "CodeView", "FPO",      "Misc",    "Exception",
                                   "Fixup",     "OMAP-to-SRC",   "OMAP-from-SRC", "Borland", "Reserved",
                                   "CLSID",     "Feature",       "CoffGrp",  "ILTCG",    "MPX",     "Repro"};
  // A type past the end of the table is shown like type 0, as unknown.
  return type < std::size(names) ? names[type] : names[0];
}

// Prints the debug directory and, for CodeView entries, the record each points to. The directory
// is read through its section, but the records are read by file position. A problem with the
// directory ends the dump with a message; a problem with one record costs only its extra line.
void pe_dump_debug_directory(kov_file* file, std::FILE* stream) {
  pe_file_data* pe = pe_data(file);
  const pe_data_directory& d = pe->pe_header.data_directory[6];
  uint64_t size = d.size;
  if (size == 0) return;
  uint64_t address = pe->pe_header.image_base + d.virtual_address;
  kov_section* section = pe_section_holding(file, address);
  if (section == nullptr) {
    std::fprintf(stream, "\nThere is a debug directory, but the section containing it could not be found\n");
    return;
  }
  if ((section->flags & KOV_SEC_HAS_CONTENTS) == 0) {
    std::fprintf(stream, "\nThere is a debug directory in %s, but that section has no contents\n", section->name);
    return;
  }
  if (size > section->size) {
    std::fprintf(stream, "\nError: section %s contains the debug data starting address but it is too small\n",
                 section->name);
    return;
  }
  std::fprintf(stream, "\nThere is a debug directory in %s at 0x%lx\n\n", section->name,
               static_cast<unsigned long>(address & 0xffffffffu));
  // The size was first compared with the whole section; this offset allows the closer test of what
  // is left after the start. With a section of 0x200 bytes and a start of 0x1f0, only 0x10 bytes
  // may follow.
  uint64_t start = address - section->vma;
  if (size > section->size - start) {
    std::fprintf(stream, "The debug data size field in the data directory is too big for the section");
    return;
  }
  std::fprintf(stream, "Type                Size     Rva      Offset\n");
  uint8_t* contents = nullptr;
  if (!kov_read_whole_section(file, section, &contents)) return;
  // Only whole entries are read, and bytes left over are mentioned after the table.
  for (uint64_t i = 0; i < size / PE_DEBUG_ENTRY_SIZE; ++i) {
    pe_debug_entry entry{};
    pe_debug_entry_in(file, contents + start + i * PE_DEBUG_ENTRY_SIZE, &entry);
    std::fprintf(stream, " %2ld  %14s %08lx %08lx %08lx\n", static_cast<long>(entry.type),
                 pe_debug_type_name(entry.type), static_cast<unsigned long>(entry.size_of_data),
                 static_cast<unsigned long>(entry.address_of_raw_data),
                 static_cast<unsigned long>(entry.pointer_to_raw_data));
    if (entry.type != PE_DEBUG_TYPE_CODEVIEW) continue;
    pe_codeview_info info{};
    // A record that cannot be reached, is too short or has an unknown form is passed over, and the
    // loop goes on with the next entry.
    if (kov_io_seek(file, entry.pointer_to_raw_data, SEEK_SET) != 0 || entry.size_of_data <= 16 ||
        pe_load_codeview_info(file, entry.size_of_data, &info) == nullptr)
      continue;
    // Two digits for each of up to 16 signature bytes, and a terminator.
    char hex[33] = {};
    for (unsigned b = 0; b < info.signature_length; ++b) std::snprintf(hex + 2 * b, 3, "%02x", info.signature[b]);
    uint8_t letters[4];
    // Storing the signature again with the header's byte order brings back its four bytes as they
    // stood in the file, which read as letters.
    put32(file, info.cv_signature, letters);
    std::fprintf(stream, "(format %c%c%c%c signature %s age %ld)\n", letters[0], letters[1], letters[2], letters[3],
                 hex, static_cast<long>(info.age));
  }
  std::free(contents);
  if (size % PE_DEBUG_ENTRY_SIZE != 0)
    std::fprintf(stream, "The debug directory size is not a multiple of the debug directory entry size\n");
}

// ---------------------------------------------------------------------------------------------------------------
// Resource trees: parse, measure, write

namespace {

uint64_t round8(uint64_t n) { return coff_round_up(n, 8); }

uint64_t data16(const kov_file* f, const uint8_t* p) { return f->target->load_data_u16(p); }
uint64_t data32(const kov_file* f, const uint8_t* p) { return f->target->load_data_u32(p); }
void store16(const kov_file* f, uint64_t v, uint8_t* p) { f->target->store_data_16(v, p); }
void store32(const kov_file* f, uint64_t v, uint8_t* p) { f->target->store_data_32(v, p); }

constexpr uint32_t RSRC_SUBTABLE = 0x80000000u;  // a value naming a sub-table, a name word naming a name's offset
constexpr unsigned RSRC_TABLE_HEADER = 16, RSRC_ENTRY = 8, RSRC_LEAF = 16;

// Every failure of the parse goes through here. The flag is what tells of it; the returned size
// merely keeps the callers' running maximum within the image.
uint64_t corrupt(pe_rsrc_parse* parse) {
  parse->corrupt = true;
  return parse->size;
}

// Whether count bytes at a position lie inside the image.
bool inside(uint64_t size, uint64_t position, uint64_t count) { return position <= size && count <= size - position; }

// Relies on the new entry's next link being null, as it is for a freshly made one. The count must
// match the links, because the writer reserves room by count.
void append(pe_rsrc_entry_list* list, pe_rsrc_entry* entry) {
  if (list->last != nullptr) list->last->next = entry;
  else list->first = entry;
  list->last = entry;
  ++list->count;
}

// A name word with the top bit set holds the name's offset in the image; without it, the name's RVA.
uint64_t name_position(uint32_t word, uint64_t rva) {
  // With an image at RVA 0x3000 both 0x80000080 and 0x3080 name offset 0x80. A word below the RVA
  // wraps to a huge position, which the callers' range test refuses.
  return (word & RSRC_SUBTABLE) != 0 ? word & ~RSRC_SUBTABLE : uint64_t{word} - rva;
}

// Copies one leaf and returns the end of whichever lies higher, its record or its data. Leaf
// records and tables share one set of visited positions, so a record used by two entries counts as
// corruption.
uint64_t read_leaf(pe_rsrc_parse* parse, pe_rsrc_entry* entry, uint64_t record) {
  if (!inside(parse->size, record, RSRC_LEAF) || !parse->reached.insert(record).second) return corrupt(parse);
  const uint8_t* p = parse->image + record;
  uint64_t address = data32(parse->file, p), size = data32(parse->file, p + 4);
  // This may wrap; the test below compares the address with the RVA before the value is used.
  uint64_t at = address - parse->rva;
  // The data must lie wholly inside the image, and distinct leaves cannot together hold more than it does.
  if (address < parse->rva || !inside(parse->size, at, size) || size > parse->size - parse->data_bytes)
    return corrupt(parse);
  parse->data_bytes += size;
  auto* leaf = new (std::nothrow) pe_rsrc_leaf{static_cast<uint32_t>(size), static_cast<uint32_t>(data32(parse->file, p + 8)),
                                               nullptr};
  if (leaf == nullptr) return corrupt(parse);
  // Attached before the data is allocated, so that freeing the tree also frees a leaf whose data
  // could not be had.
  entry->leaf = leaf;
  leaf->data = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (leaf->data == nullptr) return corrupt(parse);
  std::memcpy(leaf->data, parse->image + at, size);
  return std::max(record + RSRC_LEAF, at + size);
}

}  // namespace

// Parses one table and all below it, and returns the end of the highest byte reached, counted from
// the image start. Failure is told by the parse record's corrupt flag, not by the result. The
// table belongs to the caller, filled or not.
uint64_t pe_rsrc_read_table(pe_rsrc_parse* parse, pe_rsrc_table* table, uint64_t position, pe_rsrc_entry* parent,
                            unsigned depth) {
  if (parse->corrupt) return parse->size;
  // A tree has three levels, and each table is reached once: deeper tables and tables reached again (a sub-table
  // pointing back up its own path among them) are corruption, not recursion without end.
  if (depth > PE_RSRC_MAX_DEPTH || !inside(parse->size, position, RSRC_TABLE_HEADER) ||
      !parse->reached.insert(position).second)
    return corrupt(parse);
  const uint8_t* p = parse->image + position;
  table->characteristics = static_cast<uint32_t>(data32(parse->file, p));
  table->time_stamp = static_cast<uint32_t>(data32(parse->file, p + 4));
  table->major = static_cast<uint32_t>(data16(parse->file, p + 8));
  table->minor = static_cast<uint32_t>(data16(parse->file, p + 10));
  // The two counts describe one run of entries in which the named ones come first.
  uint32_t names = static_cast<uint32_t>(data16(parse->file, p + 12));
  uint32_t ids = static_cast<uint32_t>(data16(parse->file, p + 14));
  table->parent = parent;
  uint64_t entries = position + RSRC_TABLE_HEADER;
  uint64_t highest = entries + uint64_t{RSRC_ENTRY} * (names + ids);
  // With the whole entry array known to lie inside the image, pe_rsrc_read_entries can index it
  // without checks. A table at 0 with 2 names and 3 ids ends at 16 + 8 * 5 = 56.
  if (highest > parse->size) return corrupt(parse);
  highest = pe_rsrc_read_entries(parse, &table->names, true, highest, entries, names, table, depth);
  highest = pe_rsrc_read_entries(parse, &table->ids, false, highest, entries + uint64_t{RSRC_ENTRY} * names, ids,
                                 table, depth);
  return parse->corrupt ? parse->size : highest;
}

uint64_t pe_rsrc_read_entries(pe_rsrc_parse* parse, pe_rsrc_entry_list* list, bool named, uint64_t highest,
                              uint64_t position, uint32_t count, pe_rsrc_table* owner, unsigned depth) {
  for (uint32_t i = 0; i < count && !parse->corrupt; ++i) {
    auto* entry = new (std::nothrow) pe_rsrc_entry{};
    if (entry == nullptr) return corrupt(parse);
    entry->is_name = named;
    entry->owner = owner;
    // The entry joins the list before its contents are checked, so pe_rsrc_free_tree finds it even
    // if the next step fails.
    append(list, entry);
    const uint8_t* p = parse->image + position + uint64_t{RSRC_ENTRY} * i;
    uint32_t word = static_cast<uint32_t>(data32(parse->file, p));
    uint32_t value = static_cast<uint32_t>(data32(parse->file, p + 4));
    if (named) {
      // A name is a 16-bit length and that many UTF-16 units, all inside the image.
      uint64_t at = name_position(word, parse->rva);
      if (!inside(parse->size, at, 2)) return corrupt(parse);
      uint64_t length = data16(parse->file, parse->image + at);
      if (!inside(parse->size, at + 2, 2 * length)) return corrupt(parse);
      entry->name_length = static_cast<uint32_t>(length);
      // The name is not copied: it points into the image, which must therefore outlive the tree.
      entry->name_units = parse->image + at + 2;
      highest = std::max(highest, at + 2 + 2 * length);
    } else {
      entry->id = word;
    }
    // The top bit chooses between a sub-table and a leaf record; the remaining bits are an offset
    // from the start of the image, not from this table.
    if ((value & RSRC_SUBTABLE) != 0) {
      entry->is_directory = true;
      // The new table hangs on its entry before it is read, which leaves its freeing to the tree
      // whatever happens below.
      entry->directory = new (std::nothrow) pe_rsrc_table{};
      if (entry->directory == nullptr) return corrupt(parse);
      highest = std::max(highest, pe_rsrc_read_table(parse, entry->directory, value & ~RSRC_SUBTABLE, entry, depth + 1));
    } else {
      highest = std::max(highest, read_leaf(parse, entry, value));
    }
  }
  return parse->corrupt ? parse->size : highest;
}

// Frees a table with everything below it, including the table passed in; null is accepted. It
// works on half-built trees, since absent directories and leaves are null. Name units are left
// alone because they belong to the parsed image.
void pe_rsrc_free_tree(pe_rsrc_table* table) {
  if (table == nullptr) return;
  for (pe_rsrc_entry_list* list : {&table->names, &table->ids}) {
    for (pe_rsrc_entry* e = list->first; e != nullptr;) {
      pe_rsrc_entry* next = e->next;
      pe_rsrc_free_tree(e->directory);
      if (e->leaf != nullptr) std::free(e->leaf->data);
      delete e->leaf;
      delete e;
      e = next;
    }
  }
  delete table;
}

// Adds up the four areas the writer fills: tables, leaf records, names and data. The sums are
// added to what sizes already holds, so the caller starts from zeros. A 13-byte leaf adds 16 to
// the records and 16 to the data; a name of 3 units adds 8. The names total is not rounded here,
// and callers do that before placing the data behind it.
void pe_rsrc_measure_tree(const pe_rsrc_table* table, pe_rsrc_sizes* sizes) {
  sizes->tables += RSRC_TABLE_HEADER + uint64_t{RSRC_ENTRY} * (table->names.count + table->ids.count);
  for (const pe_rsrc_entry_list* list : {&table->names, &table->ids}) {
    for (const pe_rsrc_entry* e = list->first; e != nullptr; e = e->next) {
      if (e->is_name) sizes->names += 2 + 2 * uint64_t{e->name_length};
      if (e->directory != nullptr) {
        pe_rsrc_measure_tree(e->directory, sizes);
      } else if (e->leaf != nullptr) {
        sizes->leaves += RSRC_LEAF;
        sizes->data += round8(e->leaf->size);
      }
    }
  }
}

// Writes a table at the table cursor. Its whole entry array is claimed before the first entry is
// written, so sub-tables written during the loop land behind it instead of on top of it. The claim
// is made by count, and the checks in the loop report links that disagree with it.
void pe_rsrc_emit_table(pe_rsrc_writer* w, const pe_rsrc_table* table) {
  kov_file* f = w->file;
  uint8_t* at = w->next_table;
  store32(f, table->characteristics, at);
  // The time stamp goes out as zero whatever was read, so it has no influence on the output.
  store32(f, 0, at + 4);
  store16(f, table->major, at + 8);
  store16(f, table->minor, at + 10);
  store16(f, table->names.count, at + 12);
  store16(f, table->ids.count, at + 14);
  uint8_t* slot = at + RSRC_TABLE_HEADER;
  w->next_table = slot + uint64_t{RSRC_ENTRY} * (table->names.count + table->ids.count);
  for (const pe_rsrc_entry_list* list : {&table->names, &table->ids}) {
    bool named = list == &table->names;
    uint32_t n = 0;
    for (const pe_rsrc_entry* e = list->first; e != nullptr; e = e->next, ++n) {
      // The named list may hold only names and the other only ids, since a reader tells them apart
      // by position alone.
      if (e->is_name != named) kov_assertion_failed("peXXigen", __LINE__);
      if (n >= list->count) {
        kov_assertion_failed("peXXigen", __LINE__);
        break;
      }
      pe_rsrc_emit_entry(w, e, slot);
      slot += RSRC_ENTRY;
    }
    if (n != list->count) kov_assertion_failed("peXXigen", __LINE__);
  }
  if (slot != at + RSRC_TABLE_HEADER + uint64_t{RSRC_ENTRY} * (table->names.count + table->ids.count))
    kov_assertion_failed("peXXigen", __LINE__);
}

// Writes one 8-byte slot and what it refers to, moving the cursors for names, leaf records and
// data. References are offsets from the start of the tree, except the data address in a leaf
// record, which is an RVA and therefore has the section's RVA added.
void pe_rsrc_emit_entry(pe_rsrc_writer* w, const pe_rsrc_entry* entry, uint8_t* slot) {
  kov_file* f = w->file;
  if (entry->is_name) {
    store32(f, static_cast<uint64_t>(w->next_string - w->start) | RSRC_SUBTABLE, slot);
    store16(f, entry->name_length, w->next_string);
    // The units are copied as stored, since they were read from a file with the same target and
    // need no conversion.
    std::memcpy(w->next_string + 2, entry->name_units, 2 * uint64_t{entry->name_length});
    w->next_string += 2 + 2 * uint64_t{entry->name_length};
  } else {
    store32(f, entry->id, slot);
  }
  if (entry->directory != nullptr) {
    // The table cursor is where the sub-table will begin, so it has to be noted before the
    // recursive call moves it.
    store32(f, static_cast<uint64_t>(w->next_table - w->start) | RSRC_SUBTABLE, slot + 4);
    pe_rsrc_emit_table(w, entry->directory);
    return;
  }
  if (entry->leaf == nullptr) return;
  store32(f, static_cast<uint64_t>(w->next_leaf - w->start), slot + 4);
  store32(f, static_cast<uint64_t>(w->next_data - w->start) + w->rva, w->next_leaf);
  store32(f, entry->leaf->size, w->next_leaf + 4);
  store32(f, entry->leaf->codepage, w->next_leaf + 8);
  store32(f, 0, w->next_leaf + 12);
  w->next_leaf += RSRC_LEAF;
  std::memcpy(w->next_data, entry->leaf->data, entry->leaf->size);
  // Padding up to the next multiple of 8 is skipped, not written; it reads as zeros because both
  // callers supply a zeroed buffer.
  w->next_data += round8(entry->leaf->size);
}

// Parses a tree that sits at one RVA and writes it anew for another, with the areas packed
// together. On success the heap buffer in *out belongs to the caller. On failure *out is null,
// *out_size is 0 and an error is set.
bool pe_rsrc_rewrite(kov_file* file, const uint8_t* image, uint64_t size, uint64_t rva, uint64_t new_rva,
                     uint8_t** out, uint64_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  auto* root = new (std::nothrow) pe_rsrc_table{};
  if (root == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  bool parsed;
  try {
    pe_rsrc_parse parse{file, image, size, rva, false, {}, 0};
    pe_rsrc_read_table(&parse, root, 0, nullptr, 1);
    parsed = !parse.corrupt;
  } catch (const std::bad_alloc&) {
    // Running out of memory in the set of visited positions is treated like a parse failure, and
    // the half-built tree is freed below.
    parsed = false;
  }
  if (!parsed) {
    pe_rsrc_free_tree(root);
    kov_report_error("%pB: corrupt .rsrc section", file);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  pe_rsrc_sizes sizes{};
  pe_rsrc_measure_tree(root, &sizes);
  // Rounding the names keeps the data behind them on a multiple of 8: 10 bytes of names take 16.
  sizes.names = round8(sizes.names);
  uint64_t total = sizes.tables + sizes.leaves + sizes.names + sizes.data;
  auto* buffer = static_cast<uint8_t*>(kov_heap_zalloc(total));
  if (buffer == nullptr) {
    pe_rsrc_free_tree(root);
    return false;
  }
  // The areas lie in the order tables, leaf records, names, data. With 56, 32 and 16 bytes for the
  // first three, the cursors start at 0, 56, 88 and 104.
  pe_rsrc_writer w{file, buffer, buffer, buffer + sizes.tables, buffer + sizes.tables + sizes.leaves,
                   buffer + sizes.tables + sizes.leaves + sizes.names, new_rva};
  pe_rsrc_emit_table(&w, root);
  // Everything has been copied into the buffer, so the tree can go.
  pe_rsrc_free_tree(root);
  *out = buffer;
  *out_size = total;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Resource trees: dump

uint64_t pe_rsrc_dump_table(std::FILE* stream, kov_file* file, unsigned level, uint64_t position,
                            pe_rsrc_region* region, uint64_t rva) {
  // No valid extent exceeds the region's size, so one more than that marks corruption, here and in
  // pe_rsrc_dump_entry.
  uint64_t bad = region->size + 1;
  // A position can be entered into the set only once, so tables that point at each other end the
  // dump instead of looping.
  if (!inside(region->size, position, RSRC_TABLE_HEADER) || !region->tables.insert(position).second) return bad;
  const uint8_t* p = region->image + position;
  std::fprintf(stream, "%03x %*.s ", static_cast<unsigned>(position), static_cast<int>(level), "");
  // Tables have even levels because their entries take the odd ones between: type table 0, its
  // entries 1, name table 2, up to language table 4. Anything deeper is refused here, which also
  // bounds the recursion.
  switch (level) {
    case 0: std::fprintf(stream, "Type"); break;
    case 2: std::fprintf(stream, "Name"); break;
    case 4: std::fprintf(stream, "Language"); break;
    default: std::fprintf(stream, "<unknown directory type: %d>\n", static_cast<int>(level)); return bad;
  }
  uint64_t names = data16(file, p + 12), ids = data16(file, p + 14);
  std::fprintf(stream, " Table: Char: %d, Time: %08lx, Ver: %d/%d, Num Names: %d, IDs: %d\n",
               static_cast<int>(data32(file, p)), static_cast<unsigned long>(data32(file, p + 4)),
               static_cast<int>(data16(file, p + 8)), static_cast<int>(data16(file, p + 10)), static_cast<int>(names),
               static_cast<int>(ids));
  uint64_t entries = position + RSRC_TABLE_HEADER;
  uint64_t highest = 0;
  for (uint64_t i = 0; i < names + ids; ++i) {
    uint64_t at = entries + RSRC_ENTRY * i;
    uint64_t extent = inside(region->size, at, RSRC_ENTRY)
                          ? pe_rsrc_dump_entry(stream, file, level + 1, i < names, at, region, rva)
                          : bad;
    highest = std::max(highest, extent);
    // An entry that reaches the region's end, or is corrupt and so reports more than its size,
    // ends this table's loop. The value passes up through the maximum, so outer tables stop too.
    if (extent >= region->size) break;
  }
  return std::max(highest, entries + RSRC_ENTRY * (names + ids));
}

// Prints one entry and what it leads to, and returns how far the data reaches. The caller has
// already made sure that the 8 bytes of the entry lie inside the region.
uint64_t pe_rsrc_dump_entry(std::FILE* stream, kov_file* file, unsigned level, bool named, uint64_t position,
                            pe_rsrc_region* region, uint64_t rva) {
  uint64_t bad = region->size + 1;
  const uint8_t* image = region->image;
  uint32_t word = static_cast<uint32_t>(data32(file, image + position));
  uint32_t value = static_cast<uint32_t>(data32(file, image + position + 4));
  std::fprintf(stream, "%03x %*.s Entry: ", static_cast<unsigned>(position), static_cast<int>(level), "");
  if (named) {
    uint64_t at = name_position(word, rva);
    if (at == 0 || !inside(region->size, at, 2)) {
      std::fprintf(stream, "<corrupt string offset: %#lx>\n", static_cast<unsigned long>(word));
      return bad;
    }
    // Only the first name met is remembered, for the summary line at the end of the resource dump.
    if (region->first_name == SIZE_MAX) region->first_name = at;
    uint64_t length = data16(file, image + at);
    std::fprintf(stream, "name: [val: %08lx len %d]: ", static_cast<unsigned long>(word), static_cast<int>(length));
    if (!inside(region->size, at + 2, 2 * length)) {
      std::fprintf(stream, "<corrupt string length: %#x>\n", static_cast<unsigned>(length));
      return bad;
    }
    for (uint64_t i = 0; i < length; ++i) {
      // Only the first byte of each unit is shown. Control characters appear as a caret and a
      // letter, so 1 becomes ^A, and a zero byte prints nothing.
      char c = static_cast<char>(image[at + 2 + 2 * i]);
      if (c >= 1 && c <= 31) std::fprintf(stream, "^%c", c + 64);
      else std::fprintf(stream, "%.1s", &c);
    }
  } else {
    std::fprintf(stream, "ID: %#08lx", static_cast<unsigned long>(word));
  }
  std::fprintf(stream, ", Value: %#08lx\n", static_cast<unsigned long>(value));
  if ((value & RSRC_SUBTABLE) != 0) {
    uint64_t table = value & ~RSRC_SUBTABLE;
    // Offset 0 is the root table itself, so it cannot be a sub-table.
    if (table == 0 || table > region->size) return bad;
    return pe_rsrc_dump_table(stream, file, level + 1, table, region, rva);
  }
  if (!inside(region->size, value, RSRC_LEAF)) return bad;
  const uint8_t* leaf = image + value;
  uint64_t address = data32(file, leaf), size = data32(file, leaf + 4);
  std::fprintf(stream, "%03x %*.s  Leaf: Addr: %#08lx, Size: %#08lx, Codepage: %d\n", static_cast<unsigned>(value),
               static_cast<int>(level), "", static_cast<unsigned long>(address), static_cast<unsigned long>(size),
               static_cast<int>(data32(file, leaf + 8)));
  // The last word of a leaf record is reserved and has to be zero.
  if (data32(file, leaf + 12) != 0) return bad;
  // As in read_leaf, the difference is used only once the address is known not to lie below the
  // RVA.
  uint64_t at = address - rva;
  if (address < rva || !inside(region->size, at, size)) return bad;
  if (region->first_data == SIZE_MAX) region->first_data = at;
  return at + size;
}

// ---------------------------------------------------------------------------------------------------------------
// The private-header dump

namespace {

constexpr const char* DIRECTORY_NAMES[PE_DATA_DIRECTORY_COUNT] = {
    "Export Directory [.edata (or where ever we found it)]",
    "Import Directory [parts of .idata]",
    "Resource Directory [.rsrc]",
    "Exception Directory [.pdata]",
    "Security Directory",
    "Base Relocation Directory [.reloc]",
    "Debug Directory",
    "Description Directory",
    "Special Directory",
    "Thread Storage Directory [.tls]",
    "Load Configuration Directory",
    "Bound Import Directory",
    "Import Address Table Directory",
    "Delay Import Directory",
    "CLR Runtime Header",
    "Reserved",
};

struct flag_name {
  // A mask in the two characteristics tables, but a whole value to be compared for equality in the
  // table of subsystems.
  uint32_t bit;
  const char* text;
};

constexpr flag_name CHARACTERISTICS[] = {
    {0x0001, "relocations stripped"},
    {0x0002, "executable"},
    {0x0004, "line numbers stripped"},
    {0x0008, "symbols stripped"},
    {0x0020, "large address aware"},
    {0x0080, "little endian"},
    {0x0100, "32 bit words"},
    {0x0200, "debugging information removed"},
    {0x0400, "copy to swap file if on removable media"},
    {0x0800, "copy to swap file if on network media"},
    {0x1000, "system file"},
    {0x2000, "DLL"},
    {0x4000, "run only on uniprocessor machine"},
    {0x8000, "big endian"},
};

// Each text is itself a format whose %s receives the indentation, so a new row must contain
// exactly that one conversion.
constexpr flag_name DLL_CHARACTERISTICS[] = {
    {0x0020, "%sHIGH_ENTROPY_VA\n"}, {0x0040, "%sDYNAMIC_BASE\n"},   {0x0080, "%sFORCE_INTEGRITY\n"},
    {0x0100, "%sNX_COMPAT\n"},       {0x0200, "%sNO_ISOLATION\n"},   {0x0400, "%sNO_SEH\n"},
    {0x0800, "%sNO_BIND\n"},         {0x1000, "%sAPPCONTAINER\n"},   {0x2000, "%sWDM_DRIVER\n"},
    {0x4000, "%sGUARD_CF\n"},        {0x8000, "%sTERMINAL_SERVICE_AWARE\n"},
};

constexpr flag_name SUBSYSTEMS[] = {
    {0, "unspecified"},     {1, "NT native"},         {2, "Windows GUI"},
    {3, "Windows CUI"},     {7, "POSIX CUI"},         {9, "Wince CUI"},
    {10, "EFI application"}, {11, "EFI boot service driver"}, {12, "EFI runtime driver"},
    {13, "SAL runtime driver"}, {14, "XBOX"},
};

// Indexed by the top four bits of a fixup; types past the end are printed as unknown.
constexpr const char* BASE_RELOC_TYPES[] = {"ABSOLUTE", "HIGH",   "LOW",            "HIGHLOW", "HIGHADJ", "MIPS_JMPADDR",
                                            "SECTION",  "REL32",  "RESERVED1",      "MIPS_JMPADDR16", "DIR64",
                                            "HIGH3ADJ"};

constexpr unsigned PE_DEBUG_TYPE_REPRO = 16;
constexpr unsigned BASE_RELOC_HIGHADJ = 4;

// The text of a time stamp, as the host's 64-bit time service gives it: nothing for a time before 1970 or after
// the year 3000, which that service does not render.
const char* host_ctime64(int64_t seconds, char* buffer, size_t size) {
  constexpr int64_t LAST = 32535215999;  // 3000-12-31 23:59:59
  if (seconds < 0 || seconds > LAST) return nullptr;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // The text is local time, so it depends on the host's time zone. strftime returns 0 when the
  // buffer is too small, which counts as not renderable. The line break is part of the text.
  if (localtime_r(&t, &parts) == nullptr || std::strftime(buffer, size, "%a %b %e %H:%M:%S %Y\n", &parts) == 0)
    return nullptr;
  return buffer;
}

// A section's contents read whole, freed when the step is done.
struct section_bytes {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  section_bytes() = default;
  // The destructor frees the block, so a copy would free it a second time.
  section_bytes(const section_bytes&) = delete;
  section_bytes& operator=(const section_bytes&) = delete;
  ~section_bytes() { std::free(data); }
  // Earlier contents are dropped first, which allows one object to be used for several reads. The
  // size is set only after a successful read, so after a failure it is 0.
  bool read(kov_file* file, kov_section* s) {
    std::free(data);
    data = nullptr;
    size = 0;
    // A section without contents in the file has nothing to interpret: its claimed size, which no bytes of the
    // file back, is not read as zeros.
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) return false;
    if (!kov_read_whole_section(file, s, &data)) return false;
    size = s->size;
    return true;
  }
  // COUNT bytes of the section from OFFSET; a part the file cannot hold is refused before anything is allocated.
  bool read_part(kov_file* file, kov_section* s, uint64_t offset, uint64_t count) {
    std::free(data);
    data = nullptr;
    size = 0;
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || !kov_section_size_within_file(file, s, count)) return false;
    data = static_cast<uint8_t*>(kov_heap_alloc(count));
    // A block whose read fails stays in data with a size of 0, and the destructor or the next read
    // frees it.
    if (data == nullptr || !kov_read_section_contents(file, s, data, offset, count)) return false;
    size = count;
    return true;
  }
};

// One dump in progress. It owns neither the file nor the stream, and h refers to the file's live
// header. The methods print separate parts and do not depend on each other's results; one that
// finds nothing to show returns early, after a message at most, and the dump goes on.
struct pe_dumper {
  kov_file* file;
  std::FILE* out;
  pe_optional_header& h;
  bool wide;  // PE32+
  uint64_t image_base;

  uint64_t u16(const uint8_t* p) const { return data16(file, p); }
  uint64_t u32(const uint8_t* p) const { return data32(file, p); }
  void address(uint64_t value) const { kov_print_address(file, out, value); }

  // Labels each followed by an address; a label opens with the line break that ends the line before it.
  void labelled_addresses(std::initializer_list<std::pair<const char*, uint64_t>> rows) const {
    for (const auto& [label, value] : rows) {
      std::fputs(label, out);
      address(value);
    }
  }

  void characteristics() {
    uint32_t flags = pe_data(file)->header_flags_read;
    std::fprintf(out, "\nCharacteristics 0x%x\n", flags);
    // A set bit without a row in the table, such as 0x0010, shows only in the hexadecimal value
    // above.
    for (const flag_name& f : CHARACTERISTICS)
      if ((flags & f.bit) != 0) std::fprintf(out, "\t%s\n", f.text);
  }

  // A reproducible build's debug directory says the time stamp is a hash of the build, not a time.
  bool has_repro_entry() {
    // Anything that keeps the directory from being read gives false, and the stamp is then shown
    // as a date.
    const pe_data_directory& d = h.data_directory[6];
    if (d.size == 0) return false;
    kov_section* s = pe_section_holding(file, image_base + d.virtual_address);
    if (s == nullptr || (s->flags & KOV_SEC_HAS_CONTENTS) == 0) return false;
    uint64_t start = image_base + d.virtual_address - s->vma;
    // The whole directory must lie in the section from its start on, since the loop below reads
    // the entries without further checks.
    if (d.size > s->size - start) return false;
    section_bytes bytes;
    if (!bytes.read(file, s)) return false;
    for (uint64_t i = 0; i < d.size / PE_DEBUG_ENTRY_SIZE; ++i) {
      pe_debug_entry e{};
      pe_debug_entry_in(file, bytes.data + start + i * PE_DEBUG_ENTRY_SIZE, &e);
      if (e.type == PE_DEBUG_TYPE_REPRO) return true;
    }
    return false;
  }

  void time_stamp() {
    uint32_t stamp = coff_data(file)->file_time_stamp;
    if (has_repro_entry()) {
      std::fprintf(out, "\nTime/Date\t\t%08lx\t(This is a reproducible build file hash, not a timestamp)\n",
                   static_cast<unsigned long>(stamp));
      return;
    }
    char text[64];
    // The stamp is taken as signed, so 0xffffffff becomes -1. Values from 0x80000000 up are thus
    // negative and end up printed as a count of seconds.
    int64_t seconds = static_cast<int32_t>(stamp);
    const char* when = host_ctime64(seconds, text, sizeof text);
    // A time the host cannot render is shown as its count of seconds.
    if (when == nullptr) std::fprintf(out, "\nTime/Date\t\t%lld (seconds since 1970)\n", static_cast<long long>(seconds));
    else std::fprintf(out, "\nTime/Date\t\t%s", when);
  }

  void optional_header() {
    std::fprintf(out, "Magic\t\t\t%04x", h.magic);
    if (h.magic == 0x10b) std::fprintf(out, "\t(%s)", "PE32");
    else if (h.magic == 0x20b) std::fprintf(out, "\t(%s)", "PE32+");
    else if (h.magic == 0x107) std::fprintf(out, "\t(%s)", "ROM");
    std::fprintf(out, "\nMajorLinkerVersion\t%d\n", h.major_linker_version);
    std::fprintf(out, "MinorLinkerVersion\t%d\n", h.minor_linker_version);
    labelled_addresses({{"SizeOfCode\t\t", h.size_of_code},
                        {"\nSizeOfInitializedData\t", h.size_of_initialized_data},
                        {"\nSizeOfUninitializedData\t", h.size_of_uninitialized_data},
                        {"\nAddressOfEntryPoint\t", h.address_of_entry_point},
                        {"\nBaseOfCode\t\t", h.base_of_code}});
    // PE32+ has no such field.
    if (!wide) labelled_addresses({{"\nBaseOfData\t\t", h.base_of_data}});
    labelled_addresses({{"\nImageBase\t\t", h.image_base}});
    const std::pair<const char*, unsigned> fields[] = {
        {"\nSectionAlignment\t%08x\n", h.section_alignment},   {"FileAlignment\t\t%08x\n", h.file_alignment},
        {"MajorOSystemVersion\t%d\n", h.major_os_version},     {"MinorOSystemVersion\t%d\n", h.minor_os_version},
        {"MajorImageVersion\t%d\n", h.major_image_version},    {"MinorImageVersion\t%d\n", h.minor_image_version},
        {"MajorSubsystemVersion\t%d\n", h.major_subsystem_version},
        {"MinorSubsystemVersion\t%d\n", h.minor_subsystem_version},
        {"Win32Version\t\t%08x\n", h.win32_version},          {"SizeOfImage\t\t%08x\n", h.size_of_image},
        {"SizeOfHeaders\t\t%08x\n", h.size_of_headers},       {"CheckSum\t\t%08x\n", h.checksum},
    };
    // Each row pairs a format with one unsigned value, so a new row's format must take exactly one
    // integer.
    for (const auto& [format, value] : fields) std::fprintf(out, format, value);
    std::fprintf(out, "Subsystem\t\t%08x", h.subsystem);
    // The subsystem is one value out of a list, not a set of bits; an unlisted one prints only its
    // number.
    for (const flag_name& s : SUBSYSTEMS)
      if (s.bit == h.subsystem) std::fprintf(out, "\t(%s)", s.text);
    std::fprintf(out, "\nDllCharacteristics\t%08x\n", h.dll_characteristics);
    for (const flag_name& f : DLL_CHARACTERISTICS)
      if ((h.dll_characteristics & f.bit) != 0) std::fprintf(out, f.text, "\t\t\t\t\t");
    labelled_addresses({{"SizeOfStackReserve\t", h.size_of_stack_reserve},
                        {"\nSizeOfStackCommit\t", h.size_of_stack_commit},
                        {"\nSizeOfHeapReserve\t", h.size_of_heap_reserve},
                        {"\nSizeOfHeapCommit\t", h.size_of_heap_commit}});
    std::fprintf(out, "\nLoaderFlags\t\t%08lx\n", static_cast<unsigned long>(h.loader_flags));
    std::fprintf(out, "NumberOfRvaAndSizes\t%08lx\n", static_cast<unsigned long>(h.number_of_rva_and_sizes));
    std::fprintf(out, "\nThe Data Directory\n");
    // The whole table is shown whatever count the file gave, since the unused slots were cleared
    // when the header was read.
    for (unsigned i = 0; i < PE_DATA_DIRECTORY_COUNT; ++i) {
      std::fprintf(out, "Entry %1x ", i);
      address(h.data_directory[i].virtual_address);
      std::fprintf(out, " %08lx ", static_cast<unsigned long>(h.data_directory[i].size));
      std::fprintf(out, "%s\n", DIRECTORY_NAMES[i]);
    }
  }

  // The section a directory entry points into, or the named section when the entry is empty; null (after the
  // message) when there is nothing to dump.
  kov_section* directory_section(const pe_data_directory& d, const char* fallback, const char* what,
                                 uint64_t* rva) {
    // With an empty entry the dump falls back on the section's usual name and starts at its
    // beginning. Finding no such section is normal then and gives null without a message, while an
    // entry that points nowhere is worth one. The RVA is set only when a section is returned.
    if (d.virtual_address == 0 && d.size == 0) {
      kov_section* s = kov_find_section_by_name(file, fallback);
      if (s == nullptr || s->size == 0) return nullptr;
      *rva = s->vma - image_base;
      return s;
    }
    kov_section* s = pe_section_holding(file, d.virtual_address + image_base);
    if (s == nullptr) {
      std::fprintf(out, "\nThere is %s, but the section containing it could not be found\n", what);
      return nullptr;
    }
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) {
      std::fprintf(out, "\nThere is %s in %s, but that section has no contents\n", what, s->name);
      return nullptr;
    }
    *rva = d.virtual_address;
    return s;
  }

  // Prints one DLL's import list, starting at an RVA inside the section whose bytes are given. A
  // zero entry ends it, and so does the end of the section. The caller has made sure that the list
  // does not start before the section.
  void import_entries(const section_bytes& bytes, uint64_t section_rva, uint64_t list, const uint8_t* thunks,
                      uint64_t thunk_size, bool bound) {
    // An entry is as wide as an address of the image.
    unsigned entry_size = wide ? 8 : 4;
    uint64_t l = bytes.size;
    for (uint64_t j = 0;; ++j) {
      uint64_t at = list - section_rva + j * entry_size;
      if (at > l || entry_size > l - at) break;
      uint64_t value = wide ? file->target->load_data_u64(bytes.data + at) : u32(bytes.data + at);
      if (value == 0) break;
      // The top bit of the entry marks an import by ordinal; without it the entry is the RVA of a
      // 16-bit hint followed by the name.
      bool ordinal = wide ? (value >> 63) != 0 : (value & 0x80000000u) != 0;
      if (ordinal && wide) {
        unsigned long high = static_cast<unsigned long>(value >> 32), low = static_cast<unsigned long>(value & 0xffffffffu);
        std::fprintf(out, "\t%lx%08lx\t %4lx%08lx  <none>", high, low, high & 0x7fffffffu, low);
      } else if (ordinal) {
        std::fprintf(out, "\t%04lx\t %4lu  <none>", static_cast<unsigned long>(value),
                     static_cast<unsigned long>(value & 0x7fffffffu));
      } else {
        uint64_t name_rva = value & 0xffffffffu;
        uint64_t name = name_rva - section_rva;
        // The hint needs two bytes. The name after it is printed with a limit, so one without a
        // terminator stops at the section's end.
        if (name_rva >= section_rva && name <= l && l - name >= 2)
          std::fprintf(out, "\t%04lx\t %4d  %.*s", static_cast<unsigned long>(name_rva),
                       static_cast<int>(u16(bytes.data + name)), static_cast<int>(l - name - 2),
                       reinterpret_cast<const char*>(bytes.data + name + 2));
        else
          std::fprintf(out, "\t<corrupt: 0x%04lx>", static_cast<unsigned long>(name_rva));
      }
      // Bound addresses run parallel to the import list, with the same index and entry size. Four
      // bytes of each are shown, in both forms of the image.
      if (bound && thunks != nullptr && j * entry_size + 4 <= thunk_size)
        std::fprintf(out, "\t%04lx", static_cast<unsigned long>(u32(thunks + j * entry_size)));
      std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");
  }

  void imports() {
    uint64_t address_rva = 0;
    kov_section* s = directory_section(h.data_directory[1], ".idata", "an import table", &address_rva);
    if (s == nullptr) return;
    std::fprintf(out, "\nThere is an import table in %s at 0x%lx\n", s->name,
                 static_cast<unsigned long>(address_rva & 0xffffffffu));
    std::fprintf(out, "\nThe Import Tables (interpreted %s section contents)\n", s->name);
    std::fprintf(out, " vma:            Hint    Time      Forward  DLL       First\n"
                      "                 Table   Stamp     Chain    Name      Thunk\n");
    section_bytes bytes;
    if (!bytes.read(file, s)) return;
    uint64_t section_rva = s->vma - image_base, l = bytes.size;
    // The table may begin inside the section: with the section at RVA 0x5000 and the table at
    // 0x5100, reading starts at byte 0x100.
    uint64_t m = address_rva - section_rva;
    for (uint64_t i = m; i <= l && l - i >= 20; i += 20) {
      const uint8_t* d = bytes.data + i;
      uint64_t hint = u32(d), stamp = u32(d + 4), forward = u32(d + 8), dll = u32(d + 12), first = u32(d + 16);
      std::fprintf(out, " %08lx\t", static_cast<unsigned long>(section_rva + i));
      std::fprintf(out, "%08lx %08lx %08lx %08lx %08lx\n", static_cast<unsigned long>(hint),
                   static_cast<unsigned long>(stamp), static_cast<unsigned long>(forward),
                   static_cast<unsigned long>(dll), static_cast<unsigned long>(first));
      // Descriptors are 20 bytes long, and one with neither a hint table nor a first thunk ends
      // the list.
      if (hint == 0 && first == 0) break;
      uint64_t name = dll - section_rva;
      // A DLL name outside the section ends the whole import dump, whereas an import list outside
      // it costs only that DLL.
      if (dll < section_rva || name >= l) return;
      std::fprintf(out, "\n\tDLL Name: %.*s\n", static_cast<int>(l - name - 1),
                   reinterpret_cast<const char*>(bytes.data + name));
      // Without a hint table the first-thunk table supplies the names.
      uint64_t list = hint != 0 ? hint : first;
      if (list < section_rva || list - section_rva >= l) {
        std::fprintf(out, "\n");
        continue;
      }
      std::fprintf(out, "\tvma:  Hint/Ord Member-Name Bound-To\n");
      const uint8_t* thunks = nullptr;
      uint64_t thunk_size = 0;
      // The thunk pointer may refer to these bytes, so they must live until import_entries has
      // returned.
      section_bytes other;
      // Only a thunk table of its own can hold bound addresses. If it lies in the section already
      // read, those bytes are used again; otherwise the rest of its section is loaded.
      if (hint != first) {
        kov_section* t = pe_section_holding(file, first + image_base);
        if (t == nullptr) {
          std::fprintf(out, "\nThere is a first thunk, but the section containing it could not be found\n");
          continue;
        }
        uint64_t offset = first + image_base - t->vma;
        if (t == s) {
          thunks = bytes.data + offset;
          thunk_size = l - offset;
        } else {
          if (!other.read_part(file, t, offset, t->size - offset)) continue;
          thunks = other.data;
          thunk_size = other.size;
        }
      }
      // Bound addresses are shown only when the descriptor has a time stamp and a thunk table
      // separate from the hint table.
      import_entries(bytes, section_rva, list, thunks, thunk_size, stamp != 0 && first != 0 && first != hint);
    }
  }

  void exports() {
    const pe_data_directory& d = h.data_directory[0];
    // adj is the RVA of the table's first byte, and offset its place in the section. Only the
    // table is read, so an RVA is turned into an index into the bytes by subtracting adj.
    uint64_t adj = 0, size = 0, offset = 0;
    kov_section* s;
    if (d.virtual_address == 0 && d.size == 0) {
      s = kov_find_section_by_name(file, ".edata");
      if (s == nullptr || s->size == 0) return;
      adj = s->vma - image_base;
      size = s->size;
    } else {
      s = directory_section(d, ".edata", "an export table", &adj);
      if (s == nullptr) return;
      offset = image_base + d.virtual_address - s->vma;
      if (d.size > s->size - offset) {
        std::fprintf(out, "\nThere is an export table in %s, but it does not fit into that section\n", s->name);
        return;
      }
      size = d.size;
    }
    // The fixed part of the table is 40 bytes long: the last word read below starts at 36.
    if (size < 40) {
      std::fprintf(out, "\nThere is an export table in %s, but it is too small (%d)\n", s->name, static_cast<int>(size));
      return;
    }
    std::fprintf(out, "\nThere is an export table in %s at 0x%lx\n", s->name, static_cast<unsigned long>(adj));
    section_bytes bytes;
    if (!bytes.read_part(file, s, offset, size)) return;
    const uint8_t* e = bytes.data;
    uint64_t name_rva = u32(e + 12), base = u32(e + 16), count = u32(e + 20), names = u32(e + 24);
    uint64_t eat = u32(e + 28), npt = u32(e + 32), ordinals = u32(e + 36);
    // True only for an RVA inside the table. The difference may wrap, but the first comparison
    // then makes the result false.
    auto text_at = [&](uint64_t rva, uint64_t* at) {
      *at = rva - adj;
      return rva >= adj && *at < size;
    };
    std::fprintf(out, "\nThe Export Tables (interpreted %s section contents)\n\n", s->name);
    std::fprintf(out, "Export Flags \t\t\t%lx\n", static_cast<unsigned long>(u32(e)));
    std::fprintf(out, "Time/Date stamp \t\t%lx\n", static_cast<unsigned long>(u32(e + 4)));
    std::fprintf(out, "Major/Minor \t\t\t%d/%d\n", static_cast<int>(u16(e + 8)), static_cast<int>(u16(e + 10)));
    std::fprintf(out, "Name \t\t\t\t");
    address(name_rva);
    uint64_t at = 0;
    if (text_at(name_rva, &at))
      std::fprintf(out, " %.*s\n", static_cast<int>(size - at), reinterpret_cast<const char*>(e + at));
    else
      std::fprintf(out, "(outside .edata section)\n");
    std::fprintf(out, "Ordinal Base \t\t\t%ld\n", static_cast<long>(base));
    std::fprintf(out, "Number in:\n");
    std::fprintf(out, "\tExport Address Table \t\t%08lx\n", static_cast<unsigned long>(count));
    std::fprintf(out, "\t[Name Pointer/Ordinal] Table\t%08lx\n", static_cast<unsigned long>(names));
    std::fprintf(out, "Table Addresses\n");
    labelled_addresses({{"\tExport Address Table \t\t", eat},
                        {"\n\tName Pointer Table \t\t", npt},
                        {"\n\tOrdinal Table \t\t\t", ordinals}});
    std::fprintf(out, "\n");

    std::fprintf(out, "\nExport Address Table -- Ordinal Base %ld\n", static_cast<long>(base));
    uint64_t eat_at = eat - adj;
    if (eat < adj || eat_at >= size || (count + 1) * 4 > 0xffffffffu || eat_at + (count + 1) * 4 > size) {
      std::fprintf(out, "\tInvalid Export Address Table rva (0x%lx) or entry count (0x%lx)\n",
                   static_cast<unsigned long>(eat), static_cast<unsigned long>(count));
    } else {
      for (uint64_t i = 0; i < count; ++i) {
        uint64_t entry = u32(e + eat_at + 4 * i);
        // A zero entry is an ordinal that is not in use.
        if (entry == 0) continue;
        uint64_t forwarder = entry - adj;
        // An entry that points back into the export table is no code address but the text naming
        // an export of another DLL. With an ordinal base of 1, index 0 is shown as ordinal 1.
        if (entry >= adj && forwarder <= size)
          std::fprintf(out, "\t[%4ld] +base[%4ld] %04lx %s -- %.*s\n", static_cast<long>(i), static_cast<long>(i + base),
                       static_cast<unsigned long>(entry), "Forwarder RVA", static_cast<int>(size - forwarder),
                       reinterpret_cast<const char*>(e + forwarder));
        else
          std::fprintf(out, "\t[%4ld] +base[%4ld] %04lx %s\n", static_cast<long>(i), static_cast<long>(i + base),
                       static_cast<unsigned long>(entry), "Export RVA");
      }
    }

    std::fprintf(out, "\n[Ordinal/Name Pointer] Table\n");
    uint64_t npt_at = npt - adj, ordinals_at = ordinals - adj;
    if (npt < adj || 4 * names > 0xffffffffu || npt_at + 4 * names >= size) {
      std::fprintf(out, "\tInvalid Name Pointer Table rva (0x%lx) or entry count (0x%lx)\n",
                   static_cast<unsigned long>(npt), static_cast<unsigned long>(names));
    } else if (ordinals < adj || ordinals_at + 2 * names >= size) {
      std::fprintf(out, "\tInvalid Ordinal Table rva (0x%lx) or entry count (0x%lx)\n",
                   static_cast<unsigned long>(ordinals), static_cast<unsigned long>(names));
    } else {
      for (uint64_t i = 0; i < names; ++i) {
        // Name i belongs to ordinal i of the parallel 2-byte table. The ordinal is an index
        // without the base added, so it matches the first bracketed number in the address table
        // above.
        uint64_t ordinal = u16(e + ordinals_at + 2 * i), name = u32(e + npt_at + 4 * i);
        if (text_at(name, &at))
          std::fprintf(out, "\t[%4ld] %.*s\n", static_cast<long>(ordinal), static_cast<int>(size - at),
                       reinterpret_cast<const char*>(e + at));
        else
          std::fprintf(out, "\t[%4ld] <corrupt offset: %lx>\n", static_cast<long>(ordinal),
                       static_cast<unsigned long>(name));
      }
    }
  }

  // The ".pdata" section of a function table with its virtual size, after the table's title and column heading;
  // null when there is none to dump.
  kov_section* function_table(unsigned entry_size, const char* heading, uint64_t* virtual_size) const {
    kov_section* s = kov_find_section_by_name(file, ".pdata");
    // The virtual size is kept in the section's PE data, so a section without that gives nothing
    // to dump, and *virtual_size is not set.
    if (s == nullptr || coff_extra(s) == nullptr || coff_extra(s)->pe == nullptr) return nullptr;
    *virtual_size = coff_extra(s)->pe->virtual_size;
    // An odd size is only warned about; the callers read whole entries and leave the rest.
    if (*virtual_size % entry_size != 0)
      std::fprintf(out, "warning, .pdata section size (%ld) is not a multiple of %d\n", static_cast<long>(*virtual_size),
                   entry_size);
    std::fprintf(out, "\nThe Function Table (interpreted .pdata section contents)\n%s", heading);
    return s;
  }

  // The function table of processors without their own printer: 20-byte entries.
  void generic_pdata() {
    constexpr unsigned ENTRY = 20;
    uint64_t virtual_size = 0;
    kov_section* s = function_table(ENTRY,
                                    " vma:\t\tBegin    End      EH       EH       PrologEnd  Exception\n"
                                    "     \t\tAddress  Address  Handler  Data     Address    Mask\n",
                                    &virtual_size);
    if (s == nullptr || s->size == 0) return;
    // The loop below runs up to the virtual size, so a section with fewer bytes than that is
    // refused here.
    if (s->size < virtual_size) {
      std::fprintf(out, "Virtual size of .pdata section (%ld) larger than real size (%ld)\n",
                   static_cast<long>(virtual_size), static_cast<long>(s->size));
      return;
    }
    section_bytes bytes;
    if (!bytes.read(file, s)) return;
    for (uint64_t i = 0; i + ENTRY <= virtual_size; i += ENTRY) {
      const uint8_t* p = bytes.data + i;
      uint64_t begin = u32(p), end = u32(p + 4), handler = u32(p + 8), data = u32(p + 12), prolog = u32(p + 16);
      // An entry of zeros is padding, and nothing after it is read.
      if (begin == 0 && end == 0 && handler == 0 && data == 0 && prolog == 0) break;
      labelled_addresses({{" ", s->vma + i},
                          {"\t", begin},
                          {" ", end},
                          {" ", handler & ~uint64_t{3}},
                          {" ", data},
                          {" ", prolog & ~uint64_t{3}}});
      // The low bits masked off above are flags. They are packed into one digit, the prologue
      // word's two below and the handler word's one above: prologue bits 2 with handler bit 1 show
      // as 6.
      std::fprintf(out, "   %x", static_cast<unsigned>((prolog & 3) | ((handler & 1) << 2)));
      std::fprintf(out, "\n");
    }
  }

  void base_relocations() {
    kov_section* s = kov_find_section_by_name(file, ".reloc");
    if (s == nullptr || (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0) return;
    std::fprintf(out, "\n\nPE File Base Relocations (interpreted .reloc section contents)\n");
    section_bytes bytes;
    if (!bytes.read(file, s)) return;
    uint64_t size = bytes.size;
    // The section is a chain of blocks, each made of a page address, a size that includes these 8
    // bytes, and 16-bit fixups. A size of 12 therefore means two fixups.
    for (uint64_t p = 0; p + 8 <= size;) {
      uint64_t page = u32(bytes.data + p), block = u32(bytes.data + p + 4);
      if (block == 0) break;
      // A block holds at least its page and size words: a shorter one cannot be walked.
      if (block < 8) {
        std::fprintf(out, "\nCorrupt block at offset 0x%lx: chunk size %ld is below the 8 bytes of its header\n",
                     static_cast<unsigned long>(p), static_cast<long>(block));
        break;
      }
      std::fprintf(out, "\nVirtual Address: %08lx Chunk size %ld (0x%lx) Number of fixups %ld\n",
                   static_cast<unsigned long>(page), static_cast<long>(block), static_cast<unsigned long>(block),
                   static_cast<long>((block - 8) / 2));
      // A block that claims more than the section has left is walked only to the section's end.
      uint64_t end = std::min(p + block, size), q = p + 8;
      for (unsigned index = 0; q + 2 <= end; q += 2, ++index) {
        uint64_t e = u16(bytes.data + q);
        // The top four bits are the type and the lower twelve the offset in the page: 0x3018 is
        // type 3, HIGHLOW, at offset 0x018.
        unsigned type = static_cast<unsigned>(e >> 12), offset = static_cast<unsigned>(e & 0xfff);
        std::fprintf(out, "\treloc %4d offset %4x [%4lx] %s", index, offset, static_cast<unsigned long>(page + offset),
                     type < std::size(BASE_RELOC_TYPES) ? BASE_RELOC_TYPES[type] : "UNKNOWN");
        // This type takes two slots: the second holds a value instead of a fixup, so it is printed
        // along with the first and skipped, and still counted.
        if (type == BASE_RELOC_HIGHADJ && q + 4 <= end) {
          std::fprintf(out, " (%4x)", static_cast<unsigned>(u16(bytes.data + q + 2)));
          q += 2;
          ++index;
        }
        std::fprintf(out, "\n");
      }
      // The next block starts where this walk stopped, which is at least 8 bytes further on, so
      // the loop always advances.
      p = q;
    }
  }

  void resources() {
    kov_section* s = kov_find_section_by_name(file, ".rsrc");
    if (s == nullptr || (s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0) return;
    section_bytes bytes;
    if (!bytes.read(file, s)) return;
    uint64_t rva = s->vma - image_base;
    std::fflush(out);
    std::fprintf(out, "\nThe .rsrc Resource Directory section:\n");
    // The two SIZE_MAX values mean that no name and no data have been seen yet, and the summary
    // lines at the end test for them.
    pe_rsrc_region region{bytes.data, bytes.size, SIZE_MAX, SIZE_MAX, {}};
    uint64_t alignment = s->alignment_power < 32 ? uint64_t{1} << s->alignment_power : 1;
    for (uint64_t p = 0; p < bytes.size;) {
      uint64_t table = p;
      uint64_t next = pe_rsrc_dump_table(out, file, 0, p, &region, rva);
      // The corruption mark of pe_rsrc_dump_table: no valid tree can end past the section.
      if (next == bytes.size + 1) {
        std::fprintf(out, "Corrupt .rsrc section detected!\n");
        break;
      }
      p = coff_round_up(next, alignment);
      if (p >= bytes.size || bytes.size - p == 4) break;
      uint64_t extra = p + 1;
      while (extra < bytes.size && bytes.data[extra] == 0) ++extra;
      if (extra >= bytes.size) break;
      std::fprintf(out, "\nWARNING: Extra data in .rsrc section - it will be ignored by Windows:\n");
      rva += p - table;
      p = extra;
    }
    if (region.first_name != SIZE_MAX)
      std::fprintf(out, " String table starts at offset: %#03x\n", static_cast<unsigned>(region.first_name));
    if (region.first_data != SIZE_MAX)
      std::fprintf(out, " Resources start at offset: %#03x\n", static_cast<unsigned>(region.first_data));
  }
};

}  // namespace

// Prints the parts in a fixed order. Running out of memory stops the dump and sets an error, but
// what was printed stands and the result is still true.
bool pe_dump_private_headers(kov_file* file, std::FILE* stream) {
  pe_file_data* pe = pe_data(file);
  // The target's header size decides between PE32 and PE32+, not the magic number found in the
  // file.
  pe_dumper d{file, stream, pe->pe_header, coff_hooks(file)->optional_header_size == PE32PLUS_OPTIONAL_HEADER_SIZE,
              pe->pe_header.image_base};
  try {
    d.characteristics();
    d.time_stamp();
    d.optional_header();
    d.imports();
    d.exports();
    // A target with its own printer for the function table takes precedence over the 20-byte form.
    if (coff_hooks(file)->print_pdata != nullptr) coff_hooks(file)->print_pdata(file, stream);
    else d.generic_pdata();
    d.base_relocations();
    pe_dump_debug_directory(file, stream);
    d.resources();
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
  }
  return true;
}

bool pe_print_private(kov_file* file, std::FILE* stream) {
  // A file without format data has no PE header to print, which is not an error.
  if (file->format_data == nullptr) return true;
  return pe_dump_private_headers(file, stream);
}

// Prints function tables made of 8-byte entries: a start address and a word that packs the lengths
// and two flags. It borrows pe_dumper for its title and address printing, neither of which looks
// at the wide flag given as false.
bool pe_dump_compressed_pdata(kov_file* file, std::FILE* stream) {
  constexpr unsigned ENTRY = 8;
  pe_file_data* pe = pe_data(file);
  pe_dumper d{file, stream, pe->pe_header, false, pe->pe_header.image_base};
  uint64_t virtual_size = 0;
  kov_section* s = d.function_table(ENTRY,
                                    " vma:\t\tBegin    Prolog   Function Flags    Exception EH\n"
                                    "     \t\tAddress  Length   Length   32b exc  Handler   Data\n",
                                    &virtual_size);
  if (s == nullptr || s->size == 0) return true;
  section_bytes bytes;
  if (!bytes.read(file, s)) return false;
  kov_section* text = kov_find_section_by_name(file, ".text");
  // Without PE data the text section is treated as absent, and the handler columns are then left
  // out.
  if (text != nullptr && (coff_extra(text) == nullptr || coff_extra(text)->pe == nullptr)) text = nullptr;
  std::vector<kov_symbol*> symbols;
  bool symbols_read = false;
  // The entries are read within the section's contents, whatever its virtual size claims.
  uint64_t limit = std::min(virtual_size, bytes.size);
  for (uint64_t i = 0; i + ENTRY <= limit; i += ENTRY) {
    uint64_t begin = data32(file, bytes.data + i), flags = data32(file, bytes.data + i + 4);
    if (begin == 0 && flags == 0) break;
    // The low 8 bits are the prologue length, the next 22 the function length, and the top two the
    // flags printed after them. 0x40000403 gives a prologue of 3, a length of 4, the first flag
    // set and the second clear.
    d.labelled_addresses({{" ", s->vma + i}, {"\t", begin}, {" ", flags & 0xff}, {" ", (flags >> 8) & 0x3fffff}});
    std::fprintf(stream, "%2d  %2d   ", static_cast<int>((flags >> 30) & 1), static_cast<int>((flags >> 31) & 1));
    // The handler and its data lie in the 8 bytes before the function, when those are inside the code section.
    if (text != nullptr && begin >= text->vma + 8 && begin - text->vma <= text->size) {
      uint8_t pair[8];
      if (kov_read_section_contents(file, text, pair, begin - 8 - text->vma, 8)) {
        uint64_t handler = data32(file, pair), data = data32(file, pair + 4);
        std::fprintf(stream, "%08x  %08x", static_cast<unsigned>(handler), static_cast<unsigned>(data));
        if (handler != 0) {
          if (!symbols_read && (file->flags & KOV_FILE_HAS_SYMS) != 0) {
            // Set before the attempt, so the symbols are read at most once, and a failed read is
            // not repeated for each entry.
            symbols_read = true;
            int64_t bound = file->target->symbol_table_bound(file);
            if (bound > 0) {
              // The bound is in bytes, so it is turned into a number of pointers with one to
              // spare. The vector is then cut to the symbols actually read.
              symbols.resize(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
              int64_t n = file->target->read_symbol_table(file, symbols.data());
              symbols.resize(n > 0 ? static_cast<size_t>(n) : 0);
            }
          }
          for (kov_symbol* symbol : symbols)
            if (symbol != nullptr && symbol->section != nullptr && symbol->value + symbol->section->vma == handler) {
              std::fprintf(stream, " (%s) ", symbol->name);
              break;
            }
        }
      }
    }
    std::fprintf(stream, "\n");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The PE link postscript

namespace {

// A link symbol that stands for an address of the output: defined, in a section with an output section.
bool link_address(kov_link_info* info, const char* name, bool* exists, uint64_t* address) {
  // The two answers differ on purpose: exists tells whether the link knows the name at all, the
  // result whether it has an address in the output. The postscript stays silent about an unknown
  // name but reports a known one without an address.
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, name, false, false, true);
  *exists = e != nullptr;
  if (e == nullptr || (e->state != LINK_SYM_DEFINED && e->state != LINK_SYM_DEFINED_WEAK) ||
      e->u.defined.section == nullptr || e->u.defined.section->output_section == nullptr)
    return false;
  kov_section* s = e->u.defined.section;
  // A symbol whose section collection removed (it now lies in the undefined section) or the link dropped has no
  // place in the image: a directory made from it would point outside the image.
  if (kov_is_undefined_section(s) || kov_is_discarded_section(s)) return false;
  *address = e->u.defined.value + s->output_offset + s->output_section->vma;
  return true;
}

bool is_pe32plus(const kov_file* file) { return coff_hooks(file)->optional_header_size == PE32PLUS_OPTIONAL_HEADER_SIZE; }

// The exception table of an x86-64 image is searched by bisection: its entries go in order of their begin RVA.
bool sort_exception_table(kov_file* output, kov_file* final_output) {
  constexpr size_t ENTRY = 12;
  kov_section* s = kov_find_section_by_name(output, ".pdata");
  // An empty table is in order already.
  if (s == nullptr || s->raw_size == 0) return true;
  auto* table = static_cast<uint8_t*>(kov_heap_alloc(s->raw_size));
  if (table == nullptr) return false;
  bool ok = true;
  if (kov_read_section_contents(output, s, table, 0, s->raw_size)) {
    // Entries are 12 bytes long and begin with their start RVA. Bytes left after the last whole
    // entry stay where they are.
    size_t count = static_cast<size_t>(s->raw_size / ENTRY);
    std::vector<std::array<uint8_t, ENTRY>> entries(count);
    for (size_t i = 0; i < count; ++i) std::memcpy(entries[i].data(), table + i * ENTRY, ENTRY);
    // Entries with the same start keep the order the link gave them, so the result does not vary
    // between runs.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return kov_load_le32(a.data()) < kov_load_le32(b.data());
    });
    for (size_t i = 0; i < count; ++i) std::memcpy(table + i * ENTRY, entries[i].data(), ENTRY);
    ok = kov_write_section_contents(final_output, s, table, 0, s->raw_size);
  }
  std::free(table);
  return ok;
}

}  // namespace

// Fills the directory entries that need final symbol addresses, then sorts the exception table and
// merges the resources. A failing step is reported and recorded, but the others still run, so one
// link shows all problems met here.
bool pe_link_postscript(kov_file* output, coff_final_link_state* state) {
  kov_link_info* info = state->info;
  pe_optional_header& h = pe_data(output)->pe_header;
  uint64_t base = h.image_base;
  bool result = true;
  auto fail = [&](const char* message) {
    kov_report_error(message, output);
    result = false;
  };
  // The directory entries hold addresses relative to the image base, as every reader of an image takes them.
  auto rva = [&](uint64_t address) { return address - base; };
  bool exists = false;
  uint64_t address = 0;

  // Imports, from the import directory (".idata$2") to the hint and name table (".idata$6").
  if (bool idata2 = link_address(info, ".idata$2", &exists, &address); exists) {
    pe_data_directory& imports = h.data_directory[1];
    pe_data_directory& iat = h.data_directory[12];
    if (idata2) imports.virtual_address = rva(address);
    else fail("%pB: unable to fill in DataDictionary[1] because .idata$2 is missing");
    if (link_address(info, ".idata$4", &exists, &address))
      imports.size = static_cast<uint32_t>(rva(address) - imports.virtual_address);
    else fail("%pB: unable to fill in DataDictionary[1] because .idata$4 is missing");
    if (link_address(info, ".idata$5", &exists, &address)) iat.virtual_address = rva(address);
    else fail("%pB: unable to fill in DataDictionary[12] because .idata$5 is missing");
    if (link_address(info, ".idata$6", &exists, &address))
      iat.size = static_cast<uint32_t>(rva(address) - iat.virtual_address);
    else fail("%pB: unable to fill in DataDictionary[PE_IMPORT_ADDRESS_TABLE (12)] because .idata$6 is missing");
  } else if (uint64_t start = 0; link_address(info, "__IAT_start__", &exists, &start)) {
    // Imports built by the runtime's own start-up code: only the import address table is named.
    pe_data_directory& iat = h.data_directory[12];
    if (link_address(info, "__IAT_end__", &exists, &address)) {
      iat.size = static_cast<uint32_t>(address - start);
      // An empty table leaves the address unset, so the entry does not point at nothing.
      if (iat.size != 0) iat.virtual_address = rva(start);
    } else {
      fail("%pB: unable to fill in DataDictionary[PE_IMPORT_ADDRESS_TABLE(12)] because .idata$6 is missing");
    }
  }

  // Thread-local storage.
  const char* tls = output->target->leading_char != 0 ? "__tls_used" : "_tls_used";
  // An image that never mentions the symbol has no thread-local storage, and its entry is left
  // alone.
  if (bool defined = link_address(info, tls, &exists, &address); exists) {
    if (defined) h.data_directory[9].virtual_address = rva(address);
    else fail("%pB: unable to fill in DataDictionary[9] because __tls_used is missing");
    // The size of the TLS directory itself, which has four address-sized fields and two 32-bit
    // ones: 4 * 8 + 8 = 0x28, or 4 * 4 + 8 = 0x18.
    h.data_directory[9].size = is_pe32plus(output) ? 0x28 : 0x18;
  }

  if (is_pe32plus(output) && !sort_exception_table(output, state->output)) result = false;
  if (!pe_rsrc_merge_sections(output, info, state->output)) result = false;
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Copying PE private data

namespace {

// Must hold before the copy routines may touch the PE data of either file. When it does not, they
// succeed without doing anything.
bool both_pe(const kov_file* input, const kov_file* output) {
  return input->target->flavour == KOV_FLAVOUR_COFF && output->target->flavour == KOV_FLAVOUR_COFF &&
         input->format_data != nullptr && output->format_data != nullptr && coff_data(input)->is_pe != 0 &&
         coff_data(output)->is_pe != 0;
}

// The debug directory's entries give file positions of their data, which the copy's layout moved.
bool update_debug_directory(kov_file* output) {
  pe_file_data* pe = pe_data(output);
  const pe_data_directory& d = pe->pe_header.data_directory[6];
  if (d.size == 0) return true;
  uint64_t base = pe->pe_header.image_base;
  uint64_t start = base + d.virtual_address;
  // The section is looked up by the directory's last byte. If that section starts after the
  // directory does, the directory crosses a section boundary, which the next test catches.
  uint64_t last = start + d.size - 1;
  kov_section* s = kov_first_section_where(output, pe_section_holds_address, &last);
  if (s == nullptr) return true;
  if (s->vma > start) {
    kov_report_error("%pB: Data Directory (%lx bytes at %llx) extends across section boundary at %llx", output,
                     static_cast<unsigned long>(d.size), static_cast<unsigned long long>(start),
                     static_cast<unsigned long long>(s->vma));
    return false;
  }
  uint8_t* data = nullptr;
  if (!kov_read_whole_section(output, s, &data)) {
    kov_report_error("%pB: failed to read debug data section", output);
    return false;
  }
  uint64_t at = start - s->vma;
  for (uint64_t i = 0; d.size > PE_DEBUG_ENTRY_SIZE - 1 && i < d.size / PE_DEBUG_ENTRY_SIZE; ++i) {
    uint64_t place = at + i * PE_DEBUG_ENTRY_SIZE;
    // A last entry that would run past the section is not touched.
    if (place + PE_DEBUG_ENTRY_SIZE > s->size) break;
    pe_debug_entry e{};
    pe_debug_entry_in(output, data + place, &e);
    // No address means that the data is not mapped into the image, so its file position cannot be
    // worked out from a section.
    if (e.address_of_raw_data == 0) continue;
    uint64_t raw = e.address_of_raw_data + base;
    kov_section* holder = kov_first_section_where(output, pe_section_holds_address, &raw);
    if (holder == nullptr) continue;
    // Data at 0x403020 in a section at 0x403000 whose bytes start at 0x1a00 in the file gets
    // position 0x1a20.
    e.pointer_to_raw_data = static_cast<uint32_t>(holder->file_pos + (raw - holder->vma));
    pe_debug_entry_out(output, &e, data + place);
  }
  bool ok = kov_write_section_contents(output, s, data, 0, s->size);
  std::free(data);
  if (!ok) kov_report_error("failed to update file offsets in debug directory");
  return ok;
}

}  // namespace

bool pe_copy_header_private(kov_file* input, kov_file* output) {
  // The layout of the copy follows the input's alignments, image base and data directories.
  if (both_pe(input, output)) pe_data(output)->pe_header = pe_data(input)->pe_header;
  return true;
}

// Carries over what the header copy does not, and corrects what it copied too faithfully. The
// debug directory comes last because its repair needs the sections' file positions in the output.
bool pe_copy_file_private_part(kov_file* input, kov_file* output) {
  if (!both_pe(input, output)) return true;
  pe_file_data* in = pe_data(input);
  pe_file_data* out = pe_data(output);
  out->is_dll = in->is_dll;
  // The subsystem is not carried over to a different target; zero is the value for unspecified.
  if (input->target != output->target) out->pe_header.subsystem = 0;
  // The header copy brought the input's base relocation entry along. In an output without a .reloc
  // section it would point at nothing.
  if (out->reloc_section_seen == 0) out->pe_header.data_directory[5] = {0, 0};
  // An input that had no .reloc section yet did not claim stripped relocations should not gain
  // that claim. pe_image_file_header_out clears the flag when this is set.
  if (in->reloc_section_seen == 0 && (in->header_flags_read & COFF_F_RELFLG) == 0) out->keep_reloc_flag = 1;
  std::memcpy(out->dos_stub, in->dos_stub, sizeof out->dos_stub);
  return update_debug_directory(output);
}

// Adds the large-address flag to the output's recorded flags, then does the common part. Only this
// one bit of the flags is carried over here.
bool pe_copy_file_private(kov_file* input, kov_file* output) {
  if (both_pe(input, output) && (pe_data(input)->header_flags_read & PE_F_LARGE_ADDRESS_AWARE) != 0)
    pe_data(output)->header_flags_read |= PE_F_LARGE_ADDRESS_AWARE;
  return pe_copy_file_private_part(input, output);
}

bool pe_copy_section_extra(kov_file* input, kov_section* input_section, kov_file* output,
                           kov_section* output_section) {
  if (input->target->flavour != KOV_FLAVOUR_COFF || output->target->flavour != KOV_FLAVOUR_COFF) return true;
  const coff_section_extra* from = coff_extra(input_section);
  if (from == nullptr || from->pe == nullptr) return true;
  coff_section_extra* to = coff_extra(output_section);
  // The output section may have no records yet, so they are made in the output's pool and live as
  // long as it does. Records already there are kept, and just the two fields below are replaced.
  if (to == nullptr) {
    to = static_cast<coff_section_extra*>(kov_pool_zalloc(output, sizeof(coff_section_extra)));
    if (to == nullptr) return false;
    output_section->format_data = to;
  }
  if (to->pe == nullptr) {
    to->pe = static_cast<pe_section_extra*>(kov_pool_zalloc(output, sizeof(pe_section_extra)));
    if (to->pe == nullptr) return false;
  }
  // This size is what later decides the image size and the directory entries for the section.
  to->pe->virtual_size = from->pe->virtual_size;
  to->pe->characteristics = from->pe->characteristics;
  return true;
}

void pe_describe_symbol(kov_file* file, kov_symbol* symbol, kov_symbol_info* info) {
  coff_describe_symbol(file, symbol, info);
}

// ---------------------------------------------------------------------------------------------------------------
// Resource merge

namespace {

// Declared ahead because this function and entry_extent call each other.
uint64_t table_extent(kov_file* file, const uint8_t* image, uint64_t table, uint64_t size, uint64_t rva,
                      unsigned depth);

// How far one entry and what it names reach; size + 1 for an entry that does not fit.
uint64_t entry_extent(kov_file* file, const uint8_t* image, uint64_t entry, bool named, uint64_t size, uint64_t rva,
                      unsigned depth) {
  const uint64_t corrupt_at = size + 1;
  if (entry + RSRC_ENTRY >= size) return corrupt_at;
  if (named) {
    uint64_t word = data32(file, image + entry);
    // The subtraction can wrap when the word is below the RVA; the next line refuses that case
    // before the result is used.
    uint64_t name = (word & RSRC_SUBTABLE) != 0 ? word & ~uint64_t{RSRC_SUBTABLE} : word - rva;
    if (word < rva && (word & RSRC_SUBTABLE) == 0) return corrupt_at;
    if (name + 2 >= size) return corrupt_at;
    uint64_t length = data16(file, image + name);
    // An empty name and one of more than 256 units are taken as signs of corruption. The name's
    // own end does not count towards the extent returned.
    if (length == 0 || length > 256) return corrupt_at;
  }
  uint64_t value = data32(file, image + entry + 4);
  if ((value & RSRC_SUBTABLE) != 0) {
    uint64_t sub = value & ~uint64_t{RSRC_SUBTABLE};
    if (sub == 0 || sub >= size) return corrupt_at;
    return table_extent(file, image, sub, size, rva, depth + 1);
  }
  if (value + RSRC_LEAF >= size) return corrupt_at;
  uint64_t address = data32(file, image + value), length = data32(file, image + value + 4);
  if (address < rva) return corrupt_at;
  uint64_t end = address - rva + length;
  // The result is where the leaf's data ends. With an RVA of 0x4000, data at 0x4100 of 0x20 bytes
  // ends at 0x120.
  return end > size ? corrupt_at : end;
}

uint64_t table_extent(kov_file* file, const uint8_t* image, uint64_t table, uint64_t size, uint64_t rva,
                      unsigned depth) {
  const uint64_t corrupt_at = size + 1;
  // A tree has three levels: a deeper table is corruption, and so is one that leads back to itself.
  if (depth > PE_RSRC_MAX_DEPTH || table + RSRC_TABLE_HEADER >= size) return corrupt_at;
  uint64_t names = data16(file, image + table + 12), ids = data16(file, image + table + 14);
  uint64_t highest = table, entry = table + RSRC_TABLE_HEADER;
  for (uint64_t i = 0; i < names + ids; ++i, entry += RSRC_ENTRY) {
    uint64_t end = entry_extent(file, image, entry, i < names, size, rva, depth);
    highest = std::max(highest, end);
    if (end >= size) {
      // The break skips the loop's own step, so the entry is counted by hand before the extent is
      // worked out.
      entry += RSRC_ENTRY;
      break;
    }
  }
  return std::max(highest, entry);
}

// Names compare unit by unit without regard to the case of the Latin letters, as the C locale's wide-character
// comparison does; when one name is the other's beginning, the shorter comes first.
int compare_names(const kov_file* file, const pe_rsrc_entry* a, const pe_rsrc_entry* b) {
  uint32_t n = std::min(a->name_length, b->name_length);
  for (uint32_t i = 0; i < n; ++i) {
    // Only A to Z are folded, so other letters compare by their code: 'B' and 'b' are equal, while
    // accented capitals stay apart from their small forms.
    auto lower = [](uint64_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    int64_t d = static_cast<int64_t>(lower(data16(file, a->name_units + 2 * i))) -
                static_cast<int64_t>(lower(data16(file, b->name_units + 2 * i)));
    if (d != 0) return d < 0 ? -1 : 1;
  }
  return a->name_length < b->name_length ? -1 : a->name_length > b->name_length ? 1 : 0;
}

int compare_entries(const kov_file* file, bool named, const pe_rsrc_entry* a, const pe_rsrc_entry* b) {
  if (named) return compare_names(file, a, b);
  // The difference is read as a signed 32-bit number, so the order holds for ids less than 2^31
  // apart: 3 against 16 gives -13 and sorts first.
  int32_t d = static_cast<int32_t>(a->id - b->id);
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Type 6 has no row because join_leaves sends string tables to merge_strings before it asks for a
// label. An unlisted type gives an empty text.
std::string type_label(uint32_t id) {
  struct named {
    uint32_t id;
    const char* text;
  };
  constexpr named names[] = {
      {1, " (CURSOR)"},        {2, " (BITMAP)"},    {3, " (ICON)"},         {4, " (MENU)"},
      {5, " (DIALOG)"},        {7, " (FONTDIR)"},   {8, " (FONT)"},         {9, " (ACCELERATOR)"},
      {10, " (RCDATA)"},       {11, " (MESSAGETABLE)"}, {12, " (GROUP_CURSOR)"}, {14, " (GROUP_ICON)"},
      {16, " (VERSION)"},      {17, " (DLGINCLUDE)"}, {19, " (PLUGPLAY)"},   {20, " (VXD)"},
      {21, " (ANICURSOR)"},    {22, " (ANIICON)"},  {23, " (HTML)"},        {24, " (MANIFEST)"},
      {240, " (DLGINIT)"},     {241, " (TOOLBAR)"},
  };
  for (const named& n : names)
    if (n.id == id) return n.text;
  return "";
}

// An entry's name or id as the merge messages show it: the low byte of each unit of a name, an id in hexadecimal.
std::string entry_label(const kov_file* file, const pe_rsrc_entry* e, bool type) {
  if (e->is_name) {
    std::string text;
    for (uint32_t i = 0; i < e->name_length; ++i)
      if (char c = static_cast<char>(data16(file, e->name_units + 2 * i) & 0xff); c != 0) text += c;
    return text;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(e->id));
  // Only a type id gets a readable name after it: 24 shows as "18 (MANIFEST)".
  return type ? hex + type_label(e->id) : std::string(hex);
}

// One merge of resource trees: the failures it met (each reported, with error 18).
struct rsrc_join {
  kov_file* file;
  // Once set, it stays set. The sort stops on it, and pe_rsrc_merge_sections then leaves the
  // section as it was linked.
  bool failed = false;

  void fail(const char* format, const std::string& detail = {}) {
    kov_report_error(format, detail.c_str());
    kov_set_error(KOV_ERR_TRUNCATED);
    failed = true;
  }

  // For the table of languages below a manifest: exactly one entry, and that for language 0.
  static bool is_default_manifest(const pe_rsrc_table* t) {
    return t->names.count == 0 && t->ids.count == 1 && !t->ids.first->is_name && t->ids.first->id == 0;
  }
  // Accepts null, so callers can ask about a parent that a root table does not have.
  static bool is_id(const pe_rsrc_entry* e, uint32_t id) { return e != nullptr && !e->is_name && e->id == id; }

  // The entries of N's table join E's, which is sorted again; N goes.
  void merge_directories(pe_rsrc_entry* e, pe_rsrc_entry* n) {
    pe_rsrc_table* a = e->directory;
    pe_rsrc_table* b = n->directory;
    // Time stamps may differ; only the characteristics and versions of the two tables have to
    // agree.
    if (a->characteristics != b->characteristics) return fail(".rsrc merge failure: dirs with differing characteristics");
    if (a->major != b->major || a->minor != b->minor) return fail(".rsrc merge failure: differing directory versions");
    for (auto [from, to] : {std::pair{&b->names, &a->names}, std::pair{&b->ids, &a->ids}}) {
      // The entries now hang under the other table, and join_leaves climbs through owner to find
      // the name and type.
      for (pe_rsrc_entry* m = from->first; m != nullptr; m = m->next) m->owner = a;
      if (from->first == nullptr) continue;
      if (to->last != nullptr) to->last->next = from->first;
      else to->first = from->first;
      to->last = from->last;
      // The entries are moved, not copied. The source list is emptied straight after, so freeing
      // the dropped table cannot free them.
      to->count += from->count;
      *from = {};
    }
    // The joined list may hold equal entries, which are resolved in turn; in this way a join works
    // its way down from types to names to languages.
    if (a->names.count > 1) order_and_join(&a->names, true, a);
    if (a->ids.count > 1) order_and_join(&a->ids, false, a);
  }

  // Two string-table blocks of one name and language join when no string id is given two different texts.
  bool merge_strings(pe_rsrc_entry* e, pe_rsrc_entry* n, const pe_rsrc_table* t) {
    pe_rsrc_leaf* a = e->leaf;
    pe_rsrc_leaf* b = n->leaf;
    struct string {
      uint64_t at, length;
    };
    // The sixteen strings of a block, each a length and that many units, all inside the leaf.
    auto strings_of = [&](const pe_rsrc_leaf* leaf, std::array<string, 16>* out) {
      // Walks the block from one length word to the next. Both the word and the units it announces
      // must lie in the leaf, or the block is refused.
      uint64_t at = 0;
      for (string& s : *out) {
        if (at + 2 > leaf->size) return false;
        s.length = data16(file, leaf->data + at);
        s.at = at;
        at += 2 + 2 * s.length;
        if (at > leaf->size) return false;
      }
      return true;
    };
    std::array<string, 16> as{}, bs{};
    if (!strings_of(a, &as) || !strings_of(b, &bs)) {
      fail(".rsrc merge failure: a string table runs past its resource");
      return false;
    }
    uint64_t growth = 0;
    for (unsigned i = 0; i < 16; ++i) {
      if (as[i].length == 0) {
        // Only the units add to the size, because an empty string already has its length word in
        // the block. A string of 5 units that fills an empty place adds 10 bytes.
        growth += 2 * bs[i].length;
      } else if (bs[i].length != 0 &&
                 (as[i].length != bs[i].length ||
                  std::memcmp(a->data + as[i].at + 2, b->data + bs[i].at + 2, 2 * as[i].length) != 0)) {
        const pe_rsrc_entry* name = t->parent;
        if (name != nullptr && !name->is_name) {
          kov_report_error(".rsrc merge failure: duplicate string resource: %d",
                           static_cast<int>(((name->id - 1) << 4) + i));
        }
        kov_set_error(KOV_ERR_TRUNCATED);
        failed = true;
        return false;
      }
    }
    // The second block brings nothing new, so the first stays as it is.
    if (growth == 0) return true;
    uint64_t size = uint64_t{a->size} + growth;
    auto* block = static_cast<uint8_t*>(std::calloc(1, size));
    if (block == nullptr) {
      kov_set_error(KOV_ERR_TRUNCATED);
      failed = true;
      return false;
    }
    uint8_t* at = block;
    for (unsigned i = 0; i < 16; ++i) {
      // The first block's text wins where it has one. Where both have text it is the same, as the
      // loop above made sure.
      const string& s = as[i].length != 0 ? as[i] : bs[i];
      const uint8_t* from = as[i].length != 0 ? a->data : b->data;
      uint64_t bytes = s.length != 0 ? 2 + 2 * s.length : 2;
      if (at + bytes > block + size) {
        kov_assertion_failed("peXXigen", __LINE__);
        break;
      }
      // A string that is empty in both blocks needs only its zero length word, which the zeroed
      // block already has.
      if (s.length != 0) std::memcpy(at, from + s.at, bytes);
      at += bytes;
    }
    if (static_cast<uint64_t>(at - block) != size) kov_assertion_failed("peXXigen", __LINE__);
    // The old data goes only after the new block is complete. The second entry's data is freed
    // when its entry is dropped.
    std::free(a->data);
    a->data = block;
    a->size = static_cast<uint32_t>(size);
    return true;
  }

  // Two leaves of one type, name and language: the main manifest's language-neutral copy goes quietly, string
  // tables join; anything else is a duplicate resource.
  bool join_leaves(pe_rsrc_entry* e, pe_rsrc_entry* n, const pe_rsrc_table* t) {
    // Climbs from the language table to the entry that holds it, which is the name, then to the
    // table that owns that entry, and from there to the type.
    const pe_rsrc_entry* name = t->parent;
    const pe_rsrc_table* names = name != nullptr ? name->owner : nullptr;
    const pe_rsrc_entry* type = names != nullptr ? names->parent : nullptr;
    // Both are language 0 of manifest 1. True makes the caller keep the first and drop the second.
    if (is_id(e, 0) && is_id(n, 0) && is_id(name, 1) && is_id(type, 24)) return true;
    // A leaf higher up in the tree than the third level has no type above it, so there is nothing
    // to describe it by.
    if (type == nullptr) {
      fail(".rsrc merge failure: duplicate leaf");
      return false;
    }
    if (is_id(type, 6)) return merge_strings(e, n, t);
    std::string text = "type: " + entry_label(file, type, true) + " name: " + entry_label(file, name, false) +
                       " lang: " + entry_label(file, e, false);
    fail(".rsrc merge failure: duplicate leaf: %s", text);
    return false;
  }

  // Two directories of one name or id: a language-neutral main manifest gives way to another one; others join.
  // Answers which of the two stays (null: the list cannot be sorted on).
  pe_rsrc_entry* join_directories(pe_rsrc_entry* e, pe_rsrc_entry* n, const pe_rsrc_table* t) {
    if (is_id(e, 1) && is_id(t->parent, 24)) {
      // Tested before the other, so if both are default manifests the first one stays.
      if (is_default_manifest(n->directory)) return e;
      if (is_default_manifest(e->directory)) return n;
      fail(".rsrc merge failure: multiple non-default manifests");
      return nullptr;
    }
    // A failure in there is recorded in the flag, which order_and_join looks at before it removes
    // an entry.
    merge_directories(e, n);
    return e;
  }

  static void drop(pe_rsrc_entry* e) {
    e->next = nullptr;
    if (e->directory != nullptr) pe_rsrc_free_tree(e->directory);
    if (e->leaf != nullptr) std::free(e->leaf->data);
    delete e->leaf;
    delete e;
  }

  static void relink_last(pe_rsrc_entry_list* list) {
    list->last = list->first;
    while (list->last != nullptr && list->last->next != nullptr) list->last = list->last->next;
  }

  // Sorts a list by name or id, resolving entries that compare equal as they meet.
  void order_and_join(pe_rsrc_entry_list* list, bool named, pe_rsrc_table* owner) {
    // A bubble sort over the links: passes repeat until one makes no swap. 5, 3, 4 becomes 3, 4, 5
    // in the first pass, and the second confirms it.
    for (bool swapped = true; swapped && list->count >= 2;) {
      swapped = false;
      // Holding the address of the link instead of the entry makes the head of the list no special
      // case.
      pe_rsrc_entry** link = &list->first;
      while (*link != nullptr && (*link)->next != nullptr) {
        pe_rsrc_entry* e = *link;
        pe_rsrc_entry* n = e->next;
        int order = compare_entries(file, named, e, n);
        if (order > 0) {
          e->next = n->next;
          n->next = e;
          *link = n;
          // The larger entry has moved on by one place and is compared with its next neighbour.
          link = &n->next;
          swapped = true;
          continue;
        }
        if (order < 0) {
          link = &e->next;
          continue;
        }
        pe_rsrc_entry* kept = nullptr;
        if (e->is_directory != n->is_directory) {
          fail(".rsrc merge failure: a directory matches a leaf");
        } else if (e->is_directory) {
          kept = join_directories(e, n, owner);
        } else if (join_leaves(e, n, owner)) {
          kept = e;
        }
        // Leaving before anything is unlinked keeps both entries in the list, where freeing the
        // tree will find them.
        if (kept == nullptr || failed) break;
        pe_rsrc_entry* gone = kept == e ? n : e;
        // The one that stays takes the first place of the pair.
        *link = kept;
        // If the first entry stays, this unlinks the second; if the second stays, it changes
        // nothing. The place in the list is not advanced, so the kept entry is compared with its
        // new neighbour next.
        kept->next = n->next;
        drop(gone);
        --list->count;
        if (list->count < 2) break;
      }
      if (failed) break;
    }
    // The swaps and removals follow only the next links, so the list's last pointer is found again
    // here, also after a failure.
    relink_last(list);
  }
};

// The ".rsrc" sections the link took from its inputs, in input order: where each lies in the output's and its size.
struct rsrc_part {
  uint64_t offset;
  uint64_t size;
};

std::vector<rsrc_part> input_resource_parts(kov_link_info* info, kov_section* output_section) {
  std::vector<rsrc_part> parts;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    kov_section* s = kov_find_section_by_name(f, ".rsrc");
    // A part without contents adds nothing to the merge: it holds no tree and takes no room in the output's.
    if (s == nullptr || kov_is_discarded_section(s) || s->size == 0 || (s->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
    // A part lies where the link placed its input, also when alignment left a gap before it.
    uint64_t offset = s->output_section == output_section ? s->output_offset : UINT64_MAX;
    // A part that went to another output section carries the highest offset there is, which
    // pe_rsrc_merge_sections refuses as lying beyond the section.
    parts.push_back({offset, s->size});
  }
  return parts;
}

}  // namespace

// The extent of a tree without building it. A result above the given size means corruption.
uint64_t pe_rsrc_table_end(kov_file* file, const uint8_t* image_start, uint64_t table, uint64_t image_size,
                           uint64_t rva) {
  return table_extent(file, image_start, table, image_size, rva, 1);
}

// Replaces the inputs' resource trees, which the link laid one after another, by a single tree in
// the same section. First each tree is checked against its own part, then all are parsed and
// joined, and only a complete result that fits is written. With nothing to merge it returns true
// and changes nothing.
bool pe_rsrc_merge_sections(kov_file* output, kov_link_info* info, kov_file* final_output) {
  kov_section* section = kov_find_section_by_name(output, ".rsrc");
  if (section == nullptr || section->raw_size == 0 || output->format_data == nullptr || coff_data(output)->is_pe == 0)
    return true;
  uint64_t size = section->raw_size;
  // Names in the trees point into this block. It is declared before the owner of the trees and is
  // therefore destroyed after them.
  std::unique_ptr<uint8_t, decltype(&std::free)> image(static_cast<uint8_t*>(kov_heap_alloc(size)), &std::free);
  if (image == nullptr || !kov_read_section_contents(output, section, image.get(), 0, size)) return false;
  std::vector<rsrc_part> parts = input_resource_parts(info, section);
  // A single tree stands as it is.
  if (parts.size() < 2) return true;
  uint64_t base = pe_data(output)->pe_header.image_base;
  uint64_t section_rva = section->vma - base;

  // Split: each input's tree must lie within its own part of the concatenation.
  for (const rsrc_part& p : parts) {
    if (p.offset >= size) {
      kov_assertion_failed("peXXigen", __LINE__);
      kov_report_error("%pB: .rsrc merge failure: corrupt .rsrc section", output);
      kov_set_error(KOV_ERR_TRUNCATED);
      return false;
    }
    // Offsets inside a tree count from the start of its part, while leaf addresses are RVAs. So
    // the part's offset is added to the RVA: a part at 0x200 of a section at 0x4000 is read with
    // 0x4200.
    uint64_t end = p.offset + pe_rsrc_table_end(output, image.get() + p.offset, 0, size - p.offset, section_rva + p.offset);
    if (end > size) {
      kov_report_error("%pB: .rsrc merge failure: corrupt .rsrc section", output);
      kov_set_error(KOV_ERR_TRUNCATED);
      return false;
    }
    // The tree is sound but reaches beyond its own part into the next one.
    if (end > p.offset + p.size) {
      kov_report_error("%pB: .rsrc merge failure: unexpected .rsrc size", output);
      kov_set_error(KOV_ERR_TRUNCATED);
      return false;
    }
  }

  // Parse the parts and join their roots.
  struct tree_owner {
    std::vector<pe_rsrc_table*> trees;
    ~tree_owner() {
      // Runs on every way out, so the returns below need not free trees.
      for (pe_rsrc_table* t : trees) pe_rsrc_free_tree(t);
    }
  } owner;
  auto* root = new (std::nothrow) pe_rsrc_table{};
  if (root == nullptr) return false;
  // The root is put in first, which makes it number 0 and the parts 1 onwards; the joining loop
  // below starts at 1 for that reason.
  owner.trees.push_back(root);
  rsrc_join join{output};
  try {
    for (size_t i = 0; i < parts.size(); ++i) {
      auto* part = new (std::nothrow) pe_rsrc_table{};
      if (part == nullptr) return false;
      owner.trees.push_back(part);
      pe_rsrc_parse parse{output, image.get() + parts[i].offset, size - parts[i].offset, section_rva + parts[i].offset,
                          false, {}, 0};
      pe_rsrc_read_table(&parse, part, 0, nullptr, 1);
      if (parse.corrupt) {
        kov_report_error("%pB: .rsrc merge failure: corrupt .rsrc section", output);
        kov_set_error(KOV_ERR_TRUNCATED);
        return false;
      }
      // The merged root takes its header fields from the first part. Those of the other parts'
      // roots are not compared.
      if (i == 0) {
        root->characteristics = part->characteristics;
        root->time_stamp = part->time_stamp;
        root->major = part->major;
        root->minor = part->minor;
      }
    }
    // The roots' named entries first, in part order, then their ids.
    for (bool named : {true, false}) {
      pe_rsrc_entry_list& to = named ? root->names : root->ids;
      for (size_t i = 1; i < owner.trees.size(); ++i) {
        pe_rsrc_entry_list& from = named ? owner.trees[i]->names : owner.trees[i]->ids;
        for (pe_rsrc_entry* e = from.first; e != nullptr; e = e->next) e->owner = root;
        if (from.first == nullptr) continue;
        if (to.last != nullptr) to.last->next = from.first;
        else to.first = from.first;
        to.last = from.last;
        to.count += from.count;
        // The source list is emptied once its entries have moved, so the owner frees each entry
        // once, through the root.
        from = {};
      }
    }
    if (root->names.count > 1) join.order_and_join(&root->names, true, root);
    // After a failure among the names the ids are not touched.
    if (!join.failed && root->ids.count > 1) join.order_and_join(&root->ids, false, root);
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  // A tree that could not be joined whole is not written: the inputs' trees stay as they were linked.
  if (join.failed) return false;

  pe_rsrc_sizes sizes{};
  pe_rsrc_measure_tree(root, &sizes);
  sizes.names = round8(sizes.names);
  uint64_t total = sizes.tables + sizes.leaves + sizes.names + sizes.data;
  // The section's size and place were fixed by the link, so the merged tree may be smaller than it
  // but not larger.
  if (total > size) {
    kov_report_error("%pB: .rsrc merge failure: the merged resources do not fit the section", output);
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  // The buffer has the section's full size and starts as zeros, so what the smaller tree leaves
  // free is written as zeros.
  auto* merged = static_cast<uint8_t*>(kov_pool_zalloc(output, size));
  if (merged == nullptr) return false;
  pe_rsrc_writer w{output, merged, merged, merged + sizes.tables, merged + sizes.tables + sizes.leaves,
                   merged + sizes.tables + sizes.leaves + sizes.names, section_rva};
  pe_rsrc_emit_table(&w, root);
  if (!kov_write_section_contents(final_output, section, merged, 0, size)) return false;
  section->size = section->raw_size = size;
  return true;
}
