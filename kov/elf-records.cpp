// Conversion of ELF32 and ELF64 external records to the class-independent internal forms and back.
#include "kov/elf.h"

#include <cstring>

namespace {

using u8 = uint8_t;

// Field access in the header byte order of the file's vector.
struct header_io {
  const kov_target_vector* t;
  bool sign_extend;

  explicit header_io(const kov_file* file)
      : t(file->target), sign_extend((elf_hooks(file)->option_bits & elf_option::SIGN_EXTEND_ADDRESSES) != 0) {}

  uint64_t u16(const u8* p, unsigned off) const { return t->load_header_u16(p + off); }
  uint64_t u32(const u8* p, unsigned off) const { return t->load_header_u32(p + off); }
  uint64_t u64(const u8* p, unsigned off) const { return t->load_header_u64(p + off); }
  int64_t s32(const u8* p, unsigned off) const { return t->load_header_s32(p + off); }
  int64_t s64(const u8* p, unsigned off) const { return t->load_header_s64(p + off); }
  // An address field: sign-extended when the back end asks for it.
  uint64_t addr32(const u8* p, unsigned off) const {
    return sign_extend ? static_cast<uint64_t>(s32(p, off)) : u32(p, off);
  }
  uint64_t addr64(const u8* p, unsigned off) const {
    return sign_extend ? static_cast<uint64_t>(s64(p, off)) : u64(p, off);
  }
  void put16(u8* p, unsigned off, uint64_t v) const { t->store_header_16(v, p + off); }
  void put32(u8* p, unsigned off, uint64_t v) const { t->store_header_32(v, p + off); }
  void put64(u8* p, unsigned off, uint64_t v) const { t->store_header_64(v, p + off); }
};

const u8* bytes_of(const void* p) { return static_cast<const u8*>(p); }
u8* bytes_of(void* p) { return static_cast<u8*>(p); }

// The saturated forms of the extended counts in the file header; the true values live in section header 0.
uint64_t saturate_phnum(uint32_t v) { return v > 0xffff ? elf::PN_XNUM : v; }
uint64_t saturate_shnum(uint32_t v) { return v >= elf::FILE_SHN_LORESERVE ? 0 : v; }
uint64_t saturate_shstrndx(uint32_t v) { return v >= elf::FILE_SHN_LORESERVE ? elf::FILE_SHN_XINDEX : v; }

// A section whose bytes lie past the end of the file is a damaged file: warn and mark it, but go on.
void check_section_within_file(kov_file* file, const elf_section_header* h) {
  if (h->sh_type == elf::SHT_NOBITS) return;
  uint64_t file_size = kov_io_file_size(file);
  if (file_size == 0) return;
  if (h->sh_offset > file_size || h->sh_size > file_size - h->sh_offset) {
    file->read_only = 1;
    kov_report_error("warning: %pB has a section extending past end of file", file);
  }
}

// The 16-bit section index of a symbol, widened so that reserved values stay apart from real large indices.
bool decode_shndx(const kov_file* file, uint64_t raw, const void* shndx, uint32_t* out) {
  if (raw == elf::FILE_SHN_XINDEX) {
    if (shndx == nullptr) return false;
    *out = static_cast<uint32_t>(file->target->load_header_u32(shndx));
  } else if (raw >= elf::FILE_SHN_LORESERVE) {
    *out = static_cast<uint32_t>(raw - 0x10000);
  } else {
    *out = static_cast<uint32_t>(raw);
  }
  return true;
}

uint64_t encode_shndx(const kov_file* file, uint32_t value, void* shndx, const char* routine) {
  if (value >= elf::FILE_SHN_LORESERVE && value < elf::SHN_LORESERVE) {
    if (shndx == nullptr) kov_internal_abort(__FILE__, __LINE__, routine);
    file->target->store_header_32(value, shndx);
    return elf::FILE_SHN_XINDEX;
  }
  return value & 0xffff;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// File headers

void elf64_decode_file_header(const kov_file* file, const void* bytes, elf_file_header* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  std::memcpy(out->e_ident, p, elf::EI_NIDENT);
  out->e_type = static_cast<uint16_t>(io.u16(p, 16));
  out->e_machine = static_cast<uint16_t>(io.u16(p, 18));
  out->e_version = static_cast<uint32_t>(io.u32(p, 20));
  out->e_entry = io.addr64(p, 24);
  out->e_phoff = io.u64(p, 32);
  out->e_shoff = io.u64(p, 40);
  out->e_flags = static_cast<uint32_t>(io.u32(p, 48));
  out->e_ehsize = static_cast<uint32_t>(io.u16(p, 52));
  out->e_phentsize = static_cast<uint32_t>(io.u16(p, 54));
  out->e_phnum = static_cast<uint32_t>(io.u16(p, 56));
  out->e_shentsize = static_cast<uint32_t>(io.u16(p, 58));
  out->e_shnum = static_cast<uint32_t>(io.u16(p, 60));
  out->e_shstrndx = static_cast<uint32_t>(io.u16(p, 62));
}

void elf64_encode_file_header(const kov_file* file, const elf_file_header* h, void* bytes) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  std::memcpy(p, h->e_ident, elf::EI_NIDENT);
  io.put16(p, 16, h->e_type);
  io.put16(p, 18, h->e_machine);
  io.put32(p, 20, h->e_version);
  io.put64(p, 24, h->e_entry);
  io.put64(p, 32, h->e_phoff);
  io.put64(p, 40, h->e_shoff);
  io.put32(p, 48, h->e_flags);
  io.put16(p, 52, h->e_ehsize);
  io.put16(p, 54, h->e_phentsize);
  io.put16(p, 56, saturate_phnum(h->e_phnum));
  io.put16(p, 58, h->e_shentsize);
  io.put16(p, 60, saturate_shnum(h->e_shnum));
  io.put16(p, 62, saturate_shstrndx(h->e_shstrndx));
}

void elf32_decode_file_header(const kov_file* file, const void* bytes, elf_file_header* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  std::memcpy(out->e_ident, p, elf::EI_NIDENT);
  out->e_type = static_cast<uint16_t>(io.u16(p, 16));
  out->e_machine = static_cast<uint16_t>(io.u16(p, 18));
  out->e_version = static_cast<uint32_t>(io.u32(p, 20));
  out->e_entry = io.addr32(p, 24);
  out->e_phoff = io.u32(p, 28);
  out->e_shoff = io.u32(p, 32);
  out->e_flags = static_cast<uint32_t>(io.u32(p, 36));
  out->e_ehsize = static_cast<uint32_t>(io.u16(p, 40));
  out->e_phentsize = static_cast<uint32_t>(io.u16(p, 42));
  out->e_phnum = static_cast<uint32_t>(io.u16(p, 44));
  out->e_shentsize = static_cast<uint32_t>(io.u16(p, 46));
  out->e_shnum = static_cast<uint32_t>(io.u16(p, 48));
  out->e_shstrndx = static_cast<uint32_t>(io.u16(p, 50));
}

void elf32_encode_file_header(const kov_file* file, const elf_file_header* h, void* bytes) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  std::memcpy(p, h->e_ident, elf::EI_NIDENT);
  io.put16(p, 16, h->e_type);
  io.put16(p, 18, h->e_machine);
  io.put32(p, 20, h->e_version);
  io.put32(p, 24, h->e_entry);
  io.put32(p, 28, h->e_phoff);
  io.put32(p, 32, h->e_shoff);
  io.put32(p, 36, h->e_flags);
  io.put16(p, 40, h->e_ehsize);
  io.put16(p, 42, h->e_phentsize);
  io.put16(p, 44, saturate_phnum(h->e_phnum));
  io.put16(p, 46, h->e_shentsize);
  io.put16(p, 48, saturate_shnum(h->e_shnum));
  io.put16(p, 50, saturate_shstrndx(h->e_shstrndx));
}

// ---------------------------------------------------------------------------------------------------------------
// Section headers

void elf64_decode_section_header(kov_file* file, const void* bytes, elf_section_header* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->sh_name = static_cast<uint32_t>(io.u32(p, 0));
  out->sh_type = static_cast<uint32_t>(io.u32(p, 4));
  out->sh_flags = io.u64(p, 8);
  out->sh_addr = io.addr64(p, 16);
  out->sh_offset = io.u64(p, 24);
  out->sh_size = io.u64(p, 32);
  out->sh_link = static_cast<uint32_t>(io.u32(p, 40));
  out->sh_info = static_cast<uint32_t>(io.u32(p, 44));
  out->sh_addralign = io.u64(p, 48);
  out->sh_entsize = io.u64(p, 56);
  out->section = nullptr;
  out->contents = nullptr;
  check_section_within_file(file, out);
}

void elf64_encode_section_header(const kov_file* file, const elf_section_header* h, void* bytes) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  io.put32(p, 0, h->sh_name);
  io.put32(p, 4, h->sh_type);
  io.put64(p, 8, h->sh_flags);
  io.put64(p, 16, h->sh_addr);
  io.put64(p, 24, h->sh_offset);
  io.put64(p, 32, h->sh_size);
  io.put32(p, 40, h->sh_link);
  io.put32(p, 44, h->sh_info);
  io.put64(p, 48, h->sh_addralign);
  io.put64(p, 56, h->sh_entsize);
}

void elf32_decode_section_header(kov_file* file, const void* bytes, elf_section_header* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->sh_name = static_cast<uint32_t>(io.u32(p, 0));
  out->sh_type = static_cast<uint32_t>(io.u32(p, 4));
  out->sh_flags = io.u32(p, 8);
  out->sh_addr = io.addr32(p, 12);
  out->sh_offset = io.u32(p, 16);
  out->sh_size = io.u32(p, 20);
  out->sh_link = static_cast<uint32_t>(io.u32(p, 24));
  out->sh_info = static_cast<uint32_t>(io.u32(p, 28));
  out->sh_addralign = io.u32(p, 32);
  out->sh_entsize = io.u32(p, 36);
  out->section = nullptr;
  out->contents = nullptr;
  check_section_within_file(file, out);
}

void elf32_encode_section_header(const kov_file* file, const elf_section_header* h, void* bytes) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  io.put32(p, 0, h->sh_name);
  io.put32(p, 4, h->sh_type);
  io.put32(p, 8, h->sh_flags);
  io.put32(p, 12, h->sh_addr);
  io.put32(p, 16, h->sh_offset);
  io.put32(p, 20, h->sh_size);
  io.put32(p, 24, h->sh_link);
  io.put32(p, 28, h->sh_info);
  io.put32(p, 32, h->sh_addralign);
  io.put32(p, 36, h->sh_entsize);
}

// ---------------------------------------------------------------------------------------------------------------
// Program headers

void elf64_decode_segment_header(const kov_file* file, const void* bytes, elf_segment_header* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->p_type = static_cast<uint32_t>(io.u32(p, 0));
  out->p_flags = static_cast<uint32_t>(io.u32(p, 4));
  out->p_offset = io.u64(p, 8);
  out->p_vaddr = io.addr64(p, 16);
  out->p_paddr = io.addr64(p, 24);
  out->p_filesz = io.u64(p, 32);
  out->p_memsz = io.u64(p, 40);
  out->p_align = io.u64(p, 48);
}

void elf64_encode_segment_header(const kov_file* file, const elf_segment_header* h, void* bytes) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  bool zero_paddr = (elf_hooks(file)->option_bits & elf_option::ZERO_PHYSICAL_ADDRESSES) != 0;
  io.put32(p, 0, h->p_type);
  io.put32(p, 4, h->p_flags);
  io.put64(p, 8, h->p_offset);
  io.put64(p, 16, h->p_vaddr);
  io.put64(p, 24, zero_paddr ? 0 : h->p_paddr);
  io.put64(p, 32, h->p_filesz);
  io.put64(p, 40, h->p_memsz);
  io.put64(p, 48, h->p_align);
}

void elf32_decode_segment_header(const kov_file* file, const void* bytes, elf_segment_header* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->p_type = static_cast<uint32_t>(io.u32(p, 0));
  out->p_offset = io.u32(p, 4);
  out->p_vaddr = io.addr32(p, 8);
  out->p_paddr = io.addr32(p, 12);
  out->p_filesz = io.u32(p, 16);
  out->p_memsz = io.u32(p, 20);
  out->p_flags = static_cast<uint32_t>(io.u32(p, 24));
  out->p_align = io.u32(p, 28);
}

void elf32_encode_segment_header(const kov_file* file, const elf_segment_header* h, void* bytes) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  bool zero_paddr = (elf_hooks(file)->option_bits & elf_option::ZERO_PHYSICAL_ADDRESSES) != 0;
  io.put32(p, 0, h->p_type);
  io.put32(p, 4, h->p_offset);
  io.put32(p, 8, h->p_vaddr);
  io.put32(p, 12, zero_paddr ? 0 : h->p_paddr);
  io.put32(p, 16, h->p_filesz);
  io.put32(p, 20, h->p_memsz);
  io.put32(p, 24, h->p_flags);
  io.put32(p, 28, h->p_align);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols

bool elf64_decode_symbol(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->st_name = static_cast<uint32_t>(io.u32(p, 0));
  out->st_info = p[4];
  out->st_other = p[5];
  out->st_target_internal = 0;
  out->st_value = io.addr64(p, 8);
  out->st_size = io.u64(p, 16);
  return decode_shndx(file, io.u16(p, 6), shndx, &out->st_shndx);
}

void kov_elf64_swap_symbol_out(const kov_file* file, const elf_symbol_record* r, void* bytes, void* shndx) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  io.put32(p, 0, r->st_name);
  p[4] = r->st_info;
  p[5] = r->st_other;
  io.put16(p, 6, encode_shndx(file, r->st_shndx, shndx, "kov_elf64_swap_symbol_out"));
  io.put64(p, 8, r->st_value);
  io.put64(p, 16, r->st_size);
}

bool elf32_decode_symbol(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out) {
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->st_name = static_cast<uint32_t>(io.u32(p, 0));
  out->st_value = io.addr32(p, 4);
  out->st_size = io.u32(p, 8);
  out->st_info = p[12];
  out->st_other = p[13];
  out->st_target_internal = 0;
  return decode_shndx(file, io.u16(p, 14), shndx, &out->st_shndx);
}

void kov_elf32_swap_symbol_out(const kov_file* file, const elf_symbol_record* r, void* bytes, void* shndx) {
  header_io io(file);
  u8* p = bytes_of(bytes);
  io.put32(p, 0, r->st_name);
  io.put32(p, 4, r->st_value);
  io.put32(p, 8, r->st_size);
  p[12] = r->st_info;
  p[13] = r->st_other;
  io.put16(p, 14, encode_shndx(file, r->st_shndx, shndx, "kov_elf32_swap_symbol_out"));
}

// ---------------------------------------------------------------------------------------------------------------
// Relocations and dynamic entries

void elf64_decode_rel(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  header_io io(file);
  out->r_offset = io.u64(bytes_of(bytes), 0);
  out->r_info = io.u64(bytes_of(bytes), 8);
  out->r_addend = 0;
}

void elf64_decode_rela(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  header_io io(file);
  out->r_offset = io.u64(bytes_of(bytes), 0);
  out->r_info = io.u64(bytes_of(bytes), 8);
  out->r_addend = io.s64(bytes_of(bytes), 16);
}

void elf64_encode_rel(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  header_io io(file);
  io.put64(bytes_of(bytes), 0, r->r_offset);
  io.put64(bytes_of(bytes), 8, r->r_info);
}

void elf64_encode_rela(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  header_io io(file);
  io.put64(bytes_of(bytes), 0, r->r_offset);
  io.put64(bytes_of(bytes), 8, r->r_info);
  io.put64(bytes_of(bytes), 16, static_cast<uint64_t>(r->r_addend));
}

void elf32_decode_rel(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  header_io io(file);
  out->r_offset = io.u32(bytes_of(bytes), 0);
  out->r_info = io.u32(bytes_of(bytes), 4);
  out->r_addend = 0;
}

void elf32_decode_rela(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  header_io io(file);
  out->r_offset = io.u32(bytes_of(bytes), 0);
  out->r_info = io.u32(bytes_of(bytes), 4);
  out->r_addend = io.s32(bytes_of(bytes), 8);
}

void elf32_encode_rel(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  header_io io(file);
  io.put32(bytes_of(bytes), 0, r->r_offset);
  io.put32(bytes_of(bytes), 4, r->r_info);
}

void elf32_encode_rela(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  header_io io(file);
  io.put32(bytes_of(bytes), 0, r->r_offset);
  io.put32(bytes_of(bytes), 4, r->r_info);
  io.put32(bytes_of(bytes), 8, static_cast<uint64_t>(r->r_addend));
}

void elf64_decode_dyn(const kov_file* file, const void* bytes, elf_dyn_record* out) {
  header_io io(file);
  out->d_tag = io.u64(bytes_of(bytes), 0);
  out->d_val = io.u64(bytes_of(bytes), 8);
}

void elf64_encode_dyn(const kov_file* file, const elf_dyn_record* r, void* bytes) {
  header_io io(file);
  io.put64(bytes_of(bytes), 0, r->d_tag);
  io.put64(bytes_of(bytes), 8, r->d_val);
}

void elf32_decode_dyn(const kov_file* file, const void* bytes, elf_dyn_record* out) {
  header_io io(file);
  out->d_tag = io.u32(bytes_of(bytes), 0);
  out->d_val = io.u32(bytes_of(bytes), 4);
}

void elf32_encode_dyn(const kov_file* file, const elf_dyn_record* r, void* bytes) {
  header_io io(file);
  io.put32(bytes_of(bytes), 0, r->d_tag);
  io.put32(bytes_of(bytes), 4, r->d_val);
}

// ---------------------------------------------------------------------------------------------------------------
// The two class records

const elf_size_ops elf64_size_ops = {
    64, 56, 64, 16, 24, 24, 16, 13, 4, 1, 64, 3, elf::ELFCLASS64, elf::EV_CURRENT,
    nullptr, nullptr, nullptr, nullptr,
    elf64_decode_symbol, kov_elf64_swap_symbol_out,
    elf64_load_reloc_table, elf64_load_symbols,
    elf64_decode_dyn, elf64_encode_dyn,
    elf64_decode_rel, elf64_encode_rel,
    elf64_decode_rela, elf64_encode_rela,
};

const elf_size_ops elf32_size_ops = {
    52, 32, 40, 8, 12, 16, 8, 13, 4, 1, 32, 2, elf::ELFCLASS32, elf::EV_CURRENT,
    nullptr, nullptr, nullptr, nullptr,
    elf32_decode_symbol, kov_elf32_swap_symbol_out,
    elf32_load_reloc_table, elf32_load_symbols,
    elf32_decode_dyn, elf32_encode_dyn,
    elf32_decode_rel, elf32_encode_rel,
    elf32_decode_rela, elf32_encode_rela,
};
