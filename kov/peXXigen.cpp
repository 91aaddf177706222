// Generic PE code for PE32 and PE32+: the optional header and data directories, the image file header, the PE
// section header and symbol-table conversions, the debug directory and CodeView records.
#include "kov/coff.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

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
  unsigned image_base, stack_reserve, stack_commit, heap_reserve, heap_commit, loader_flags, rva_count, directories;
  unsigned wide;  // bytes of the image base and the stack and heap sizes
  unsigned size;
};
constexpr optional_layout PE32_LAYOUT = {false, 28, 72, 76, 80, 84, 88, 92, 96, 4, PE32_OPTIONAL_HEADER_SIZE};
constexpr optional_layout PE32PLUS_LAYOUT = {true, 24, 72, 80, 88, 96, 104, 108, 112, 8, PE32PLUS_OPTIONAL_HEADER_SIZE};

uint64_t get_wide(kov_file* f, const uint8_t* p, const optional_layout& l) {
  return l.wide == 8 ? get64(f, p) : get32(f, p);
}
void put_wide(kov_file* f, uint64_t v, uint8_t* p, const optional_layout& l) {
  if (l.wide == 8) put64(f, v, p);
  else put32(f, v, p);
}

void optional_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in,
                        const optional_layout& l) {
  pe_optional_header& pe = in->pe;
  in->magic = pe.magic = static_cast<uint16_t>(get16(file, ext));
  in->version_stamp = static_cast<uint16_t>(get16(file, ext + 2));
  pe.major_linker_version = ext[2];
  pe.minor_linker_version = ext[3];
  in->text_size = pe.size_of_code = get32(file, ext + 4);
  in->data_size = pe.size_of_initialized_data = get32(file, ext + 8);
  in->bss_size = pe.size_of_uninitialized_data = get32(file, ext + 12);
  in->entry = pe.address_of_entry_point = get32(file, ext + 16);
  in->text_start = pe.base_of_code = get32(file, ext + 20);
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
  if (pe.number_of_rva_and_sizes > PE_DATA_DIRECTORY_COUNT) {
    kov_report_error("%pB: aout header specifies an invalid number of data-directory entries: %u", file,
                     pe.number_of_rva_and_sizes);
    kov_set_error(KOV_ERR_BAD_VALUE);
    pe.number_of_rva_and_sizes = 0;
  }
  for (unsigned i = 0; i < PE_DATA_DIRECTORY_COUNT; ++i) {
    pe_data_directory& d = pe.data_directory[i];
    d = {};
    if (i >= pe.number_of_rva_and_sizes) continue;
    const uint8_t* entry = ext + l.directories + 8 * i;
    d.size = static_cast<uint32_t>(get32(file, entry + 4));
    if (d.size != 0) d.virtual_address = get32(file, entry);
  }
  // The a.out part holds absolute addresses.
  uint64_t base = pe.image_base;
  auto absolute = [&](uint64_t v) { return l.pe32plus ? v + base : (v + base) & 0xffffffffu; };
  if (in->entry != 0) in->entry = absolute(in->entry);
  if (in->text_size != 0) in->text_start = absolute(in->text_start);
  if (!l.pe32plus && in->data_size != 0) in->data_start = absolute(in->data_start);
}

uint32_t round_up(uint64_t value, uint64_t alignment) {
  if (alignment == 0) return static_cast<uint32_t>(value);
  return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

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
  pe_fill_directory_entry(file, &pe, 0, ".edata", ib);
  pe_fill_directory_entry(file, &pe, 2, ".rsrc", ib);
  pe_fill_directory_entry(file, &pe, 3, ".pdata", ib);
  if (pe.data_directory[1].virtual_address == 0) pe_fill_directory_entry(file, &pe, 1, ".idata", ib);
  if (data->reloc_section_seen != 0) pe_fill_directory_entry(file, &pe, 5, ".reloc", ib);

  uint64_t code = 0, initialised = 0;
  uint32_t image_size = 0, header_size = 0;
  bool header_found = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    uint32_t rounded = round_up(static_cast<uint32_t>(s->size), fa);
    if (rounded == 0) continue;
    if (!header_found) {
      header_size = static_cast<uint32_t>(s->file_pos);
      header_found = true;
    }
    if ((s->flags & KOV_SEC_CODE) != 0) code += rounded;
    if ((s->flags & KOV_SEC_DATA) != 0) initialised += rounded;
    coff_section_extra* extra = coff_extra(s);
    if (extra != nullptr && extra->pe != nullptr)
      image_size = static_cast<uint32_t>(round_up(round_up(extra->pe->virtual_size, fa), sa) + s->vma - ib);
  }
  in->text_size = code;
  in->data_size = initialised;
  pe.size_of_image = image_size;
  pe.size_of_headers = header_size;

  std::memset(ext, 0, l.size);
  put16(file, in->magic, ext);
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

void pe_fill_directory_entry(kov_file* file, pe_optional_header* header, unsigned index, const char* name,
                             uint64_t image_base) {
  kov_section* s = kov_find_section_by_name(file, name);
  if (s == nullptr || coff_extra(s) == nullptr || coff_extra(s)->pe == nullptr) return;
  pe_data_directory& d = header->data_directory[index];
  d.size = static_cast<uint32_t>(coff_extra(s)->pe->virtual_size);
  if (d.size != 0) {
    d.virtual_address = (s->vma - image_base) & 0xffffffffu;
    s->flags |= KOV_SEC_DATA;
  }
}

bool pe_section_within_4g_of(kov_file*, kov_section* section, void* address) {
  uint64_t a = *static_cast<const uint64_t*>(address);
  return section->vma <= a && a - section->vma < (uint64_t{1} << 32);
}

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
constexpr uint32_t DOS_NEW_HEADER_OFFSET = 0x80;

}  // namespace

unsigned pe_image_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext) {
  pe_file_data* pe = pe_data(file);
  if (pe->reloc_section_seen != 0 || pe->keep_reloc_flag != 0) in->flags &= ~COFF_F_RELFLG;
  if (pe->is_dll != 0) in->flags |= PE_F_DLL;
  std::memcpy(in->dos_words, dos_header_words, sizeof in->dos_words);
  in->e_lfanew = DOS_NEW_HEADER_OFFSET;
  std::memcpy(in->dos_stub, pe->dos_stub, sizeof in->dos_stub);
  in->pe_signature = 0x4550;
  put16(file, in->machine, ext + 132);
  put16(file, in->section_count, ext + 134);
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

const known_section* known_section_of(const char name[8]) {
  for (const known_section& k : known_sections) {
    char padded[8] = {};
    std::memcpy(padded, k.name, std::strlen(k.name));
    if (std::memcmp(padded, name, 8) == 0) return &k;
  }
  return nullptr;
}

}  // namespace

unsigned pe_section_header_out(kov_file* file, coff_internal_section_header* in, uint8_t* ext) {
  pe_file_data* pe = pe_data(file);
  uint64_t ib = pe->pe_header.image_base;
  std::memcpy(ext, in->name, 8);
  uint64_t rva = in->virtual_address - ib;
  if (in->virtual_address < ib) kov_report_error("%pB:%.8s: section below image base", file, in->name);
  else if (rva > 0xffffffffu) kov_report_error("%pB:%.8s: RVA truncated", file, in->name);
  put32(file, rva, ext + 12);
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
    bool keep_write = std::strcmp(k->name, ".text") == 0 && (file->flags & KOV_FILE_WP_TEXT) == 0;
    if (!keep_write) in->flags &= ~IMAGE_SCN_MEM_WRITE;
    in->flags |= k->characteristics;
  }
  put32(file, in->flags, ext + 36);
  kov_link_info* link = pe->coff.link_control;
  if (link != nullptr && link->output_kind == KOV_LINK_OUTPUT_PDE && std::memcmp(in->name, ".text\0\0\0", 8) == 0) {
    // A fixed-address executable's text has no relocations: the field carries the high half of the line count.
    put16(file, in->line_count & 0xffff, ext + 34);
    put16(file, in->line_count >> 16, ext + 32);
    return COFF_SECTION_HEADER_SIZE;
  }
  unsigned result = COFF_SECTION_HEADER_SIZE;
  if (in->line_count > 0xffff) {
    kov_report_error("%pB: line number overflow: 0x%lx > 0xffff", file, static_cast<unsigned long>(in->line_count));
    kov_set_error(KOV_ERR_TRUNCATED);
    put16(file, 0xffff, ext + 34);
    result = 0;
  } else {
    put16(file, in->line_count, ext + 34);
  }
  if (in->reloc_count < 0xffff) {
    put16(file, in->reloc_count, ext + 32);
  } else {
    put16(file, 0xffff, ext + 32);
    in->flags |= IMAGE_SCN_LNK_NRELOC_OVFL;
    put32(file, in->flags, ext + 36);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols, aux entries and line numbers

void pe_symbol_in(kov_file* file, const uint8_t* ext, coff_internal_symbol* in) {
  coff_symbol_in(file, ext, in);
  if (in->storage_class != C_SECTION) return;
  in->value = 0;
  if (in->section_number != 0) {
    in->storage_class = C_STAT;
    return;
  }
  // A section symbol without a section names an empty section, made when the file has none of that name.
  char buffer[9];
  const char* name = coff_symbol_name_of(file, in, buffer);
  if (name == nullptr) {
    kov_report_error("%pB: unable to find name for empty section", file);
    kov_set_error(KOV_ERR_INVALID_TARGET);
    return;
  }
  if (kov_section* s = kov_find_section_by_name(file, name); s != nullptr) in->section_number = s->target_index;
  if (in->section_number == 0) {
    int32_t highest = 0;
    for (kov_section* s = file->first_section; s != nullptr; s = s->next)
      if (s->target_index > highest) highest = s->target_index;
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
  bool section_definition =
      (storage_class == C_STAT || storage_class == C_HIDDEN || storage_class == C_LINE) && type == 0;
  if (storage_class != C_FILE && !section_definition) {
    coff_aux_in(file, ext, type, storage_class, index, aux_count, in);
    return;
  }
  *in = {};
  if (storage_class == C_FILE) {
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
  std::memset(ext, 0, COFF_SYMBOL_SIZE);
  if (storage_class == C_FILE) {
    if (in->file_name_inline()) {
      std::memcpy(ext, in->file.name, COFF_SYMBOL_SIZE);
    } else {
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

pe_codeview_info* pe_load_codeview_info(kov_file* file, uint64_t length, pe_codeview_info* info) {
  uint8_t buffer[257] = {};
  uint64_t wanted = length < 256 ? length : 256;
  if (kov_io_read(buffer, wanted, file) != static_cast<int64_t>(wanted)) return nullptr;
  info->cv_signature = static_cast<uint32_t>(get32(file, buffer));
  info->age = 0;
  if (info->cv_signature == CVINFO_PDB70_SIGNATURE) {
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

pe_codeview_info* pe_load_codeview_at(kov_file* file, uint64_t position, uint64_t length, pe_codeview_info* info) {
  if (position > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) != 0)
    return nullptr;
  if (length <= 16) return nullptr;
  return pe_load_codeview_info(file, length, info);
}

unsigned pe_emit_codeview_rsds(kov_file* file, uint64_t position, const pe_codeview_info* info) {
  constexpr unsigned RECORD_SIZE = 25;
  if (position > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) != 0)
    return 0;
  auto* record = static_cast<uint8_t*>(kov_heap_alloc(RECORD_SIZE));
  if (record == nullptr) return 0;
  put32(file, CVINFO_PDB70_SIGNATURE, record);
  kov_store_le32(kov_load_be32(info->signature), record + 4);
  kov_store_le16(kov_load_be16(info->signature + 4), record + 8);
  kov_store_le16(kov_load_be16(info->signature + 6), record + 10);
  std::memcpy(record + 12, info->signature + 8, 8);
  put32(file, info->age, record + 20);
  record[24] = 0;
  bool written = kov_io_write(record, RECORD_SIZE, file) == RECORD_SIZE;
  std::free(record);
  return written ? RECORD_SIZE : 0;
}

const char* pe_debug_type_name(uint32_t type) {
  constexpr const char* names[] = {"Unknown",   "COFF",          "CodeView", "FPO",      "Misc",    "Exception",
                                   "Fixup",     "OMAP-to-SRC",   "OMAP-from-SRC", "Borland", "Reserved",
                                   "CLSID",     "Feature",       "CoffGrp",  "ILTCG",    "MPX",     "Repro"};
  return type < std::size(names) ? names[type] : names[0];
}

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
  uint64_t start = address - section->vma;
  if (size > section->size - start) {
    std::fprintf(stream, "The debug data size field in the data directory is too big for the section");
    return;
  }
  std::fprintf(stream, "Type                Size     Rva      Offset\n");
  uint8_t* contents = nullptr;
  if (!kov_read_whole_section(file, section, &contents)) return;
  for (uint64_t i = 0; i < size / PE_DEBUG_ENTRY_SIZE; ++i) {
    pe_debug_entry entry{};
    pe_debug_entry_in(file, contents + start + i * PE_DEBUG_ENTRY_SIZE, &entry);
    std::fprintf(stream, " %2ld  %14s %08lx %08lx %08lx\n", static_cast<long>(entry.type),
                 pe_debug_type_name(entry.type), static_cast<unsigned long>(entry.size_of_data),
                 static_cast<unsigned long>(entry.address_of_raw_data),
                 static_cast<unsigned long>(entry.pointer_to_raw_data));
    if (entry.type != PE_DEBUG_TYPE_CODEVIEW) continue;
    pe_codeview_info info{};
    if (kov_io_seek(file, entry.pointer_to_raw_data, SEEK_SET) != 0 || entry.size_of_data <= 16 ||
        pe_load_codeview_info(file, entry.size_of_data, &info) == nullptr)
      continue;
    char hex[33] = {};
    for (unsigned b = 0; b < info.signature_length; ++b) std::snprintf(hex + 2 * b, 3, "%02x", info.signature[b]);
    uint8_t letters[4];
    put32(file, info.cv_signature, letters);
    std::fprintf(stream, "(format %c%c%c%c signature %s age %ld)\n", letters[0], letters[1], letters[2], letters[3],
                 hex, static_cast<long>(info.age));
  }
  std::free(contents);
  if (size % PE_DEBUG_ENTRY_SIZE != 0)
    std::fprintf(stream, "The debug directory size is not a multiple of the debug directory entry size\n");
}
