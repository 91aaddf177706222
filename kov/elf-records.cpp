// Conversion of ELF32 and ELF64 external records to the class-independent internal forms and back.
#include "kov/elf-write.h"

#include <cstring>

namespace {

using u8 = uint8_t;

// Field access in the header byte order of the file's vector.
struct header_io {
  // Supplies the load and store routines, so the converters below work for either byte order
  // without swapping bytes themselves.
  const kov_target_vector* t;
  // Taken once from the back end's options when the object is built, then consulted for each
  // address field.
  bool sign_extend;

  explicit header_io(const kov_file* file)
      : t(file->target), sign_extend((elf_hooks(file)->option_bits & elf_option::SIGN_EXTEND_ADDRESSES) != 0) {}

  // Loads widen to 64 bits; the decoders cast the result back where the record's member is
  // narrower.
  uint64_t u16(const u8* p, unsigned off) const { return t->load_header_u16(p + off); }
  uint64_t u32(const u8* p, unsigned off) const { return t->load_header_u32(p + off); }
  uint64_t u64(const u8* p, unsigned off) const { return t->load_header_u64(p + off); }
  int64_t s32(const u8* p, unsigned off) const { return t->load_header_s32(p + off); }
  int64_t s64(const u8* p, unsigned off) const { return t->load_header_s64(p + off); }
  // An address field: sign-extended when the back end asks for it.
  uint64_t addr32(const u8* p, unsigned off) const {
    // With the option set, 0x80001000 becomes 0xffffffff80001000; without it the upper half stays
    // zero.
    return sign_extend ? static_cast<uint64_t>(s32(p, off)) : u32(p, off);
  }
  uint64_t addr64(const u8* p, unsigned off) const {
    return sign_extend ? static_cast<uint64_t>(s64(p, off)) : u64(p, off);
  }
  void put16(u8* p, unsigned off, uint64_t v) const { t->store_header_16(v, p + off); }
  // There is no separate writer for addresses: one that was sign-extended on reading relies on
  // this store keeping its low 32 bits.
  void put32(u8* p, unsigned off, uint64_t v) const { t->store_header_32(v, p + off); }
  void put64(u8* p, unsigned off, uint64_t v) const { t->store_header_64(v, p + off); }

  // Fields whose width follows the class: W is 4 for ELF32 and 8 for ELF64.
  template <unsigned W> uint64_t word(const u8* p, unsigned off) const { return W == 8 ? u64(p, off) : u32(p, off); }
  // Signed counterpart of word, needed for relocation addends, where 0xfffffffc in an ELF32 record
  // means -4.
  template <unsigned W> int64_t sword(const u8* p, unsigned off) const { return W == 8 ? s64(p, off) : s32(p, off); }
  template <unsigned W> uint64_t addr(const u8* p, unsigned off) const {
    return W == 8 ? addr64(p, off) : addr32(p, off);
  }
  template <unsigned W> void put_word(u8* p, unsigned off, uint64_t v) const {
    if constexpr (W == 8) put64(p, off, v); else put32(p, off, v);
  }
};

// Two overloads, so that a const record can't yield a writable pointer.
const u8* bytes_of(const void* p) { return static_cast<const u8*>(p); }
u8* bytes_of(void* p) { return static_cast<u8*>(p); }

// The saturated forms of the extended counts in the file header; the true values live in section header 0.
uint64_t saturate_phnum(uint32_t v) { return v > 0xffff ? elf::PN_XNUM : v; }
// Counts from 0xff00 up can't be told from reserved indices in 16 bits. So 0xfeff is stored as it
// is, while 0xff00 and 70000 are both stored as 0.
uint64_t saturate_shnum(uint32_t v) { return v >= elf::FILE_SHN_LORESERVE ? 0 : v; }
// Unlike the section count, an index of 0 has a meaning of its own (no string table), so the
// escape value here is 0xffff.
uint64_t saturate_shstrndx(uint32_t v) { return v >= elf::FILE_SHN_LORESERVE ? elf::FILE_SHN_XINDEX : v; }

// A section whose bytes lie past the end of the file is a damaged file: warn and mark it, but go on.
void check_section_within_file(kov_file* file, const elf_section_header* h) {
  // Such a section occupies no bytes in the file, so its size may exceed the file's without
  // damage.
  if (h->sh_type == elf::SHT_NOBITS) return;
  uint64_t file_size = kov_io_file_size(file);
  // A size of 0 gives nothing to compare against, so the check is skipped.
  if (file_size == 0) return;
  // The offset is tested first so that the subtraction can't wrap. Adding offset and size instead
  // could overflow: 0x100 plus 0xffffffffffffff00 is 0 and would pass.
  if (h->sh_offset > file_size || h->sh_size > file_size - h->sh_offset) {
    file->read_only = 1;
    kov_report_error("warning: %pB has a section extending past end of file", file);
  }
}

// The 16-bit section index of a symbol, widened so that reserved values stay apart from real large indices.
bool decode_shndx(const kov_file* file, uint64_t raw, const void* shndx, uint32_t* out) {
  // Three cases: 0xffff takes the real index from the extended table entry at shndx; 0xff00 to
  // 0xfffe move to the top of the 32-bit range, so 0xfff1 becomes 0xfffffff1; smaller values pass
  // unchanged. Without an extended entry the first case fails and *out is not set.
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

// Inverse of decode_shndx. A real index such as 0x12345 goes to the extended entry and 0xffff is
// returned for the symbol itself. For other values the entry at shndx is not touched, so the
// caller has to have initialised it.
uint64_t encode_shndx(const kov_file* file, uint32_t value, void* shndx, const char* routine) {
  if (value >= elf::FILE_SHN_LORESERVE && value < elf::SHN_LORESERVE) {
    // A large index with nowhere to store it would be lost, so this stops the program; routine
    // names the converter in the message.
    if (shndx == nullptr) kov_internal_abort(__FILE__, __LINE__, routine);
    file->target->store_header_32(value, shndx);
    return elf::FILE_SHN_XINDEX;
  }
  // Reserved values drop their upper half again: 0xfffffff1 is written as 0xfff1.
  return value & 0xffff;
}

// ---------------------------------------------------------------------------------------------------------------
// The layout of each class. File, section, relocation and dynamic records differ only in the width W of their
// address-sized fields, so their offsets follow from W; program headers and symbols also reorder fields to keep
// ELF64 fields aligned, so their offsets are listed.

struct elf64_layout {
  // Width in bytes of the address-sized fields; the templates below derive both field offsets and
  // access width from it.
  static constexpr unsigned W = 8;
  struct segment {
    // flags sits right after type, which fills the 4 bytes that would otherwise be padding before
    // the 8-byte offset. The record ends at 48 + 8 = 56.
    static constexpr unsigned type = 0, flags = 4, offset = 8, vaddr = 16, paddr = 24, filesz = 32, memsz = 40,
                              align = 48;
  };
  // The small fields come first, so value starts at 8 and the record ends at 16 + 8 = 24.
  struct symbol { static constexpr unsigned name = 0, info = 4, other = 5, shndx = 6, value = 8, size = 16; };
  // Passed to encode_shndx for its abort message; it spells the public function that wraps
  // encode_symbol for this class.
  static constexpr const char* SWAP_SYMBOL_OUT = "kov_elf64_swap_symbol_out";
};

struct elf32_layout {
  static constexpr unsigned W = 4;
  struct segment {
    // Eight 4-byte fields need no padding, so flags comes late here, at 24, and the record is 32
    // bytes long.
    static constexpr unsigned type = 0, offset = 4, vaddr = 8, paddr = 12, filesz = 16, memsz = 20, flags = 24,
                              align = 28;
  };
  // value and size precede the small fields, the reverse of ELF64; the record is 16 bytes long.
  struct symbol { static constexpr unsigned name = 0, value = 4, size = 8, info = 12, other = 13, shndx = 14; };
  static constexpr const char* SWAP_SYMBOL_OUT = "kov_elf32_swap_symbol_out";
};

// File header: e_entry, e_phoff and e_shoff are W wide from offset 24; the fixed-size fields follow them.
template <class L> void decode_file_header(const kov_file* file, const void* bytes, elf_file_header* out) {
  // F is where the fixed-size fields begin: 48 for ELF64 and 36 for ELF32. They take 16 bytes,
  // which gives header lengths of 64 and 52.
  constexpr unsigned W = L::W, F = 24 + 3 * W;
  header_io io(file);
  const u8* p = bytes_of(bytes);
  // The identification is a plain byte array with no byte order, so it is copied as it stands.
  std::memcpy(out->e_ident, p, elf::EI_NIDENT);
  out->e_type = static_cast<uint16_t>(io.u16(p, 16));
  out->e_machine = static_cast<uint16_t>(io.u16(p, 18));
  out->e_version = static_cast<uint32_t>(io.u32(p, 20));
  // The entry point is an address and may be sign-extended; the two that follow are file offsets
  // and are read unsigned.
  out->e_entry = io.addr<W>(p, 24);
  out->e_phoff = io.word<W>(p, 24 + W);
  out->e_shoff = io.word<W>(p, 24 + 2 * W);
  out->e_flags = static_cast<uint32_t>(io.u32(p, F));
  out->e_ehsize = static_cast<uint32_t>(io.u16(p, F + 4));
  out->e_phentsize = static_cast<uint32_t>(io.u16(p, F + 6));
  // The counts and the string table index are taken as stored. A saturated value is not resolved
  // here; that needs section header 0, which this function doesn't see.
  out->e_phnum = static_cast<uint32_t>(io.u16(p, F + 8));
  out->e_shentsize = static_cast<uint32_t>(io.u16(p, F + 10));
  out->e_shnum = static_cast<uint32_t>(io.u16(p, F + 12));
  out->e_shstrndx = static_cast<uint32_t>(io.u16(p, F + 14));
}

template <class L> void encode_file_header(const kov_file* file, const elf_file_header* h, void* bytes) {
  constexpr unsigned W = L::W, F = 24 + 3 * W;
  header_io io(file);
  u8* p = bytes_of(bytes);
  std::memcpy(p, h->e_ident, elf::EI_NIDENT);
  io.put16(p, 16, h->e_type);
  io.put16(p, 18, h->e_machine);
  io.put32(p, 20, h->e_version);
  io.put_word<W>(p, 24, h->e_entry);
  io.put_word<W>(p, 24 + W, h->e_phoff);
  io.put_word<W>(p, 24 + 2 * W, h->e_shoff);
  io.put32(p, F, h->e_flags);
  io.put16(p, F + 4, h->e_ehsize);
  io.put16(p, F + 6, h->e_phentsize);
  // Saturation applies to the stored bytes, while h keeps the full counts.
  io.put16(p, F + 8, saturate_phnum(h->e_phnum));
  io.put16(p, F + 10, h->e_shentsize);
  io.put16(p, F + 12, saturate_shnum(h->e_shnum));
  io.put16(p, F + 14, saturate_shstrndx(h->e_shstrndx));
}

// Section header: sh_flags .. sh_size are W wide from offset 8, then two 32-bit links, then two W-wide fields.
template <class L> void decode_section_header(kov_file* file, const void* bytes, elf_section_header* out) {
  constexpr unsigned W = L::W;
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->sh_name = static_cast<uint32_t>(io.u32(p, 0));
  out->sh_type = static_cast<uint32_t>(io.u32(p, 4));
  out->sh_flags = io.word<W>(p, 8);
  // Read through addr, unlike its neighbours, because it is the one address in the record.
  out->sh_addr = io.addr<W>(p, 8 + W);
  out->sh_offset = io.word<W>(p, 8 + 2 * W);
  out->sh_size = io.word<W>(p, 8 + 3 * W);
  out->sh_link = static_cast<uint32_t>(io.u32(p, 8 + 4 * W));
  out->sh_info = static_cast<uint32_t>(io.u32(p, 12 + 4 * W));
  out->sh_addralign = io.word<W>(p, 16 + 4 * W);
  out->sh_entsize = io.word<W>(p, 16 + 5 * W);
  // These two members have no counterpart in the file; clearing them keeps stale pointers out of a
  // reused record.
  out->section = nullptr;
  out->contents = nullptr;
  // Has to come last, as it uses the type, offset and size decoded above. It may also mark the
  // file, which is why file is not const here.
  check_section_within_file(file, out);
}

// Mirrors decode_section_header offset by offset; a change to one needs the same change in the
// other. The last field ends at 16 + 6 * W, so a record is 64 or 40 bytes long.
template <class L> void encode_section_header(const kov_file* file, const elf_section_header* h, void* bytes) {
  constexpr unsigned W = L::W;
  header_io io(file);
  u8* p = bytes_of(bytes);
  io.put32(p, 0, h->sh_name);
  io.put32(p, 4, h->sh_type);
  io.put_word<W>(p, 8, h->sh_flags);
  io.put_word<W>(p, 8 + W, h->sh_addr);
  io.put_word<W>(p, 8 + 2 * W, h->sh_offset);
  io.put_word<W>(p, 8 + 3 * W, h->sh_size);
  io.put32(p, 8 + 4 * W, h->sh_link);
  io.put32(p, 12 + 4 * W, h->sh_info);
  io.put_word<W>(p, 16 + 4 * W, h->sh_addralign);
  io.put_word<W>(p, 16 + 5 * W, h->sh_entsize);
}

// The assignments read the same for both classes even though p_flags moves, because the offsets
// come from the layout's segment struct.
template <class L> void decode_segment_header(const kov_file* file, const void* bytes, elf_segment_header* out) {
  constexpr unsigned W = L::W;
  using O = typename L::segment;
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->p_type = static_cast<uint32_t>(io.u32(p, O::type));
  out->p_flags = static_cast<uint32_t>(io.u32(p, O::flags));
  out->p_offset = io.word<W>(p, O::offset);
  out->p_vaddr = io.addr<W>(p, O::vaddr);
  out->p_paddr = io.addr<W>(p, O::paddr);
  out->p_filesz = io.word<W>(p, O::filesz);
  out->p_memsz = io.word<W>(p, O::memsz);
  out->p_align = io.word<W>(p, O::align);
}

template <class L> void encode_segment_header(const kov_file* file, const elf_segment_header* h, void* bytes) {
  constexpr unsigned W = L::W;
  using O = typename L::segment;
  header_io io(file);
  u8* p = bytes_of(bytes);
  // With this option the file gets a physical address of 0 whatever h holds; h itself is not
  // changed.
  bool zero_paddr = (elf_hooks(file)->option_bits & elf_option::ZERO_PHYSICAL_ADDRESSES) != 0;
  io.put32(p, O::type, h->p_type);
  io.put32(p, O::flags, h->p_flags);
  io.put_word<W>(p, O::offset, h->p_offset);
  io.put_word<W>(p, O::vaddr, h->p_vaddr);
  io.put_word<W>(p, O::paddr, zero_paddr ? 0 : h->p_paddr);
  io.put_word<W>(p, O::filesz, h->p_filesz);
  io.put_word<W>(p, O::memsz, h->p_memsz);
  io.put_word<W>(p, O::align, h->p_align);
}

// Returns false when the symbol needs an extended section index and shndx is null. The other
// members are filled by then, but st_shndx is not set.
template <class L>
bool decode_symbol(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out) {
  constexpr unsigned W = L::W;
  using O = typename L::symbol;
  header_io io(file);
  const u8* p = bytes_of(bytes);
  out->st_name = static_cast<uint32_t>(io.u32(p, O::name));
  // Single bytes need no byte-order conversion, so they bypass header_io.
  out->st_info = p[O::info];
  out->st_other = p[O::other];
  // Not stored in the file, so it starts at 0 for each decoded symbol.
  out->st_target_internal = 0;
  out->st_value = io.addr<W>(p, O::value);
  out->st_size = io.word<W>(p, O::size);
  return decode_shndx(file, io.u16(p, O::shndx), shndx, &out->st_shndx);
}

// shndx may be null as long as the section index fits the 16-bit field; otherwise encode_shndx
// aborts.
template <class L> void encode_symbol(const kov_file* file, const elf_symbol_record* r, void* bytes, void* shndx) {
  constexpr unsigned W = L::W;
  using O = typename L::symbol;
  header_io io(file);
  u8* p = bytes_of(bytes);
  io.put32(p, O::name, r->st_name);
  p[O::info] = r->st_info;
  p[O::other] = r->st_other;
  io.put16(p, O::shndx, encode_shndx(file, r->st_shndx, shndx, L::SWAP_SYMBOL_OUT));
  io.put_word<W>(p, O::value, r->st_value);
  io.put_word<W>(p, O::size, r->st_size);
}

// Relocations: r_offset, r_info and (for RELA) r_addend, each W wide.
template <class L, bool RELA> void decode_reloc(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  constexpr unsigned W = L::W;
  header_io io(file);
  out->r_offset = io.word<W>(bytes_of(bytes), 0);
  // Left packed: the split into symbol and type differs between the classes and is not made here.
  // r_offset is likewise read unsigned, even for back ends that sign-extend addresses.
  out->r_info = io.word<W>(bytes_of(bytes), W);
  // A REL record has no addend field, since its addend lies in the bytes being relocated, so 0 is
  // reported.
  out->r_addend = RELA ? io.sword<W>(bytes_of(bytes), 2 * W) : 0;
}

// Without RELA, r_addend is ignored and nothing past 2 * W is written, so a REL slot of 8 or 16
// bytes is enough.
template <class L, bool RELA> void encode_reloc(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  constexpr unsigned W = L::W;
  header_io io(file);
  io.put_word<W>(bytes_of(bytes), 0, r->r_offset);
  io.put_word<W>(bytes_of(bytes), W, r->r_info);
  if constexpr (RELA) io.put_word<W>(bytes_of(bytes), 2 * W, static_cast<uint64_t>(r->r_addend));
}

// The tag is read unsigned, so an ELF32 tag such as 0x6ffffff0 compares equal to the same constant
// in ELF64. d_val is not sign-extended either, even when it holds an address.
template <class L> void decode_dyn(const kov_file* file, const void* bytes, elf_dyn_record* out) {
  header_io io(file);
  out->d_tag = io.word<L::W>(bytes_of(bytes), 0);
  out->d_val = io.word<L::W>(bytes_of(bytes), L::W);
}

template <class L> void encode_dyn(const kov_file* file, const elf_dyn_record* r, void* bytes) {
  header_io io(file);
  io.put_word<L::W>(bytes_of(bytes), 0, r->d_tag);
  io.put_word<L::W>(bytes_of(bytes), L::W, r->d_val);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The converters of each class

void elf64_decode_file_header(const kov_file* file, const void* bytes, elf_file_header* out) {
  // A template can't be named from another source file without its definition, so the converters
  // are exposed as plain functions, one per class, that just pick the layout.
  decode_file_header<elf64_layout>(file, bytes, out);
}
void elf64_encode_file_header(const kov_file* file, const elf_file_header* h, void* bytes) {
  encode_file_header<elf64_layout>(file, h, bytes);
}
void elf32_decode_file_header(const kov_file* file, const void* bytes, elf_file_header* out) {
  decode_file_header<elf32_layout>(file, bytes, out);
}
void elf32_encode_file_header(const kov_file* file, const elf_file_header* h, void* bytes) {
  encode_file_header<elf32_layout>(file, h, bytes);
}

// Takes a non-const file because of the bounds check at the end of decoding.
void elf64_decode_section_header(kov_file* file, const void* bytes, elf_section_header* out) {
  decode_section_header<elf64_layout>(file, bytes, out);
}
void elf64_encode_section_header(const kov_file* file, const elf_section_header* h, void* bytes) {
  encode_section_header<elf64_layout>(file, h, bytes);
}
void elf32_decode_section_header(kov_file* file, const void* bytes, elf_section_header* out) {
  decode_section_header<elf32_layout>(file, bytes, out);
}
void elf32_encode_section_header(const kov_file* file, const elf_section_header* h, void* bytes) {
  encode_section_header<elf32_layout>(file, h, bytes);
}

void elf64_decode_segment_header(const kov_file* file, const void* bytes, elf_segment_header* out) {
  decode_segment_header<elf64_layout>(file, bytes, out);
}
void elf64_encode_segment_header(const kov_file* file, const elf_segment_header* h, void* bytes) {
  encode_segment_header<elf64_layout>(file, h, bytes);
}
void elf32_decode_segment_header(const kov_file* file, const void* bytes, elf_segment_header* out) {
  decode_segment_header<elf32_layout>(file, bytes, out);
}
void elf32_encode_segment_header(const kov_file* file, const elf_segment_header* h, void* bytes) {
  encode_segment_header<elf32_layout>(file, h, bytes);
}

// The result has to be checked: false means that st_shndx was not set.
bool elf64_decode_symbol(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out) {
  return decode_symbol<elf64_layout>(file, bytes, shndx, out);
}
// The name matches SWAP_SYMBOL_OUT in the layout, so a rename has to be made in both places.
void kov_elf64_swap_symbol_out(const kov_file* file, const elf_symbol_record* r, void* bytes, void* shndx) {
  encode_symbol<elf64_layout>(file, r, bytes, shndx);
}
bool elf32_decode_symbol(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out) {
  return decode_symbol<elf32_layout>(file, bytes, shndx, out);
}
void kov_elf32_swap_symbol_out(const kov_file* file, const elf_symbol_record* r, void* bytes, void* shndx) {
  encode_symbol<elf32_layout>(file, r, bytes, shndx);
}

// This and elf64_decode_rela have the same signature, so the compiler won't notice if they are
// mixed up. Reading a 16-byte REL record as RELA would run 8 bytes into the next one.
void elf64_decode_rel(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  decode_reloc<elf64_layout, false>(file, bytes, out);
}
void elf64_decode_rela(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  decode_reloc<elf64_layout, true>(file, bytes, out);
}
void elf64_encode_rel(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  encode_reloc<elf64_layout, false>(file, r, bytes);
}
void elf64_encode_rela(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  encode_reloc<elf64_layout, true>(file, r, bytes);
}
// ELF32 records are 8 bytes for REL and 12 for RELA, with the addend at offset 8.
void elf32_decode_rel(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  decode_reloc<elf32_layout, false>(file, bytes, out);
}
void elf32_decode_rela(const kov_file* file, const void* bytes, elf_reloc_record* out) {
  decode_reloc<elf32_layout, true>(file, bytes, out);
}
void elf32_encode_rel(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  encode_reloc<elf32_layout, false>(file, r, bytes);
}
void elf32_encode_rela(const kov_file* file, const elf_reloc_record* r, void* bytes) {
  encode_reloc<elf32_layout, true>(file, r, bytes);
}

// Reads 16 bytes, the ELF32 version 8; callers must make sure that a whole record is left, as
// print_dynamic does.
void elf64_decode_dyn(const kov_file* file, const void* bytes, elf_dyn_record* out) {
  decode_dyn<elf64_layout>(file, bytes, out);
}
void elf64_encode_dyn(const kov_file* file, const elf_dyn_record* r, void* bytes) {
  encode_dyn<elf64_layout>(file, r, bytes);
}
void elf32_decode_dyn(const kov_file* file, const void* bytes, elf_dyn_record* out) {
  decode_dyn<elf32_layout>(file, bytes, out);
}
void elf32_encode_dyn(const kov_file* file, const elf_dyn_record* r, void* bytes) {
  encode_dyn<elf32_layout>(file, r, bytes);
}

// ---------------------------------------------------------------------------------------------------------------
// The two class records

const elf_size_ops elf64_size_ops = {
    64, 56, 64, 16, 24, 24, 16, 13, 4, 1, 64, 3, elf::ELFCLASS64, elf::EV_CURRENT,
    elf64_write_segment_headers, elf64_write_headers, elf64_feed_checksum, kov_elf64_write_relocs,
    elf64_decode_symbol, kov_elf64_swap_symbol_out,
    elf64_load_reloc_table, elf64_load_symbols,
    elf64_decode_dyn, elf64_encode_dyn,
    elf64_decode_rel, elf64_encode_rel,
    elf64_decode_rela, elf64_encode_rela,
};

// The values are positional, so they must follow the member order of elf_size_ops. The first seven
// equal the lengths the ELF32 templates imply: 52 for the file header, 32 for a segment header, 40
// for a section header, then 8 for REL, 12 for RELA, 16 for a symbol and 8 for a dynamic record. A
// changed layout needs the same change here.
const elf_size_ops elf32_size_ops = {
    52, 32, 40, 8, 12, 16, 8, 13, 4, 1, 32, 2, elf::ELFCLASS32, elf::EV_CURRENT,
    elf32_write_segment_headers, elf32_write_headers, elf32_feed_checksum, kov_elf32_write_relocs,
    elf32_decode_symbol, kov_elf32_swap_symbol_out,
    elf32_load_reloc_table, elf32_load_symbols,
    elf32_decode_dyn, elf32_encode_dyn,
    elf32_decode_rel, elf32_encode_rel,
    elf32_decode_rela, elf32_encode_rela,
};
