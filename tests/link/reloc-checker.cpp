// The relocation checker: its own reading of ELF files and archives, the output's symbols, GOT slots, dynamic
// relocations and TLS segment, the instruction fields of AArch64, of 32-bit ARM and Thumb, of Xtensa, RISC-V, AVR
// and x86, and one check per relocation kind.
#include "tests/link/reloc-checker.h"
#include "tests/link/reloc-checker-coff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace relocheck {

// ---------------------------------------------------------------------------------------------------------------
// Files

namespace files {

// The largest file the checker reads: far beyond any test's link, yet a file that claims gigabytes (a sparse output
// of a hostile link, say) is refused rather than read.
constexpr uint64_t MAX_FILE_SIZE = uint64_t{256} << 20;

// The file's size, or nothing when it cannot be opened.
std::optional<uint64_t> file_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff end = in.tellg();
  return end < 0 ? std::nullopt : std::optional(static_cast<uint64_t>(end));
}

// The whole file in one read; empty when it cannot be read or is larger than the checker reads.
std::vector<uint8_t> read_file(const std::string& path) {
  const std::optional<uint64_t> size = file_size(path);
  if (!size || *size > MAX_FILE_SIZE) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(*size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

// A member of an archive by name: long names in a "//" member referenced as "/N", or "#1/N" names before the data.
std::optional<std::vector<uint8_t>> archive_member(const std::vector<uint8_t>& archive, const std::string& wanted) {
  constexpr size_t header = 60;
  if (archive.size() < 8 || std::memcmp(archive.data(), "!<arch>\n", 8) != 0) return std::nullopt;
  std::string long_names;
  size_t at = 8;
  std::optional<std::vector<uint8_t>> found;
  while (at + header <= archive.size()) {
    std::string name(reinterpret_cast<const char*>(&archive[at]), 16);
    uint64_t size = std::strtoull(std::string(reinterpret_cast<const char*>(&archive[at + 48]), 10).c_str(), nullptr, 10);
    size_t data = at + header;
    if (size > archive.size() - data) return std::nullopt;
    if (name.rfind("#1/", 0) == 0) {
      uint64_t n = std::strtoull(name.c_str() + 3, nullptr, 10);
      if (n > size) return std::nullopt;
      name.assign(reinterpret_cast<const char*>(&archive[data]), n);
      name = name.c_str();
      data += n;
      size -= n;
    } else if (name.rfind("//", 0) == 0) {
      long_names.assign(reinterpret_cast<const char*>(&archive[data]), size);
      name.clear();
    } else if (name[0] == '/' && name[1] >= '0' && name[1] <= '9') {
      uint64_t offset = std::strtoull(name.c_str() + 1, nullptr, 10);
      name = offset < long_names.size() ? long_names.substr(offset, long_names.find('\n', offset) - offset) : "";
      if (!name.empty() && name.back() == '/') name.pop_back();
    } else {
      name = name.substr(0, name.find_last_not_of(' ') + 1);
      if (!name.empty() && name.back() == '/') name.pop_back();
    }
    if (name == wanted) {
      // Two members of one name would make the map's naming ambiguous.
      if (found) return std::nullopt;
      found.emplace(archive.begin() + static_cast<ptrdiff_t>(data), archive.begin() + static_cast<ptrdiff_t>(data + size));
    }
    at = data + size + ((data + size) & 1);
  }
  return found;
}

// An input named "path" or "archive(member)"; archives read once.
std::optional<std::vector<uint8_t>> input_bytes(const std::string& name,
                                                std::map<std::string, std::vector<uint8_t>>& archives) {
  std::vector<uint8_t> whole = read_file(name);
  if (!whole.empty() || name.empty() || name.back() != ')') return whole.empty() ? std::nullopt : std::optional(whole);
  size_t open = name.rfind('(');
  if (open == std::string::npos) return std::nullopt;
  std::string path = name.substr(0, open);
  auto it = archives.find(path);
  if (it == archives.end()) it = archives.emplace(path, read_file(path)).first;
  return archive_member(it->second, name.substr(open + 1, name.size() - open - 2));
}

}  // namespace files

namespace {

using files::input_bytes;
using files::read_file;

// ---------------------------------------------------------------------------------------------------------------
// ELF files: AArch64 ELF64, ARM, Xtensa and AVR ELF32, RISC-V ELF32 and ELF64, x86-64 ELF64, x32 ELF32 and i386
// ELF32

constexpr uint32_t SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_RELA = 4, SHT_NOBITS = 8, SHT_REL = 9, SHT_DYNSYM = 11;
constexpr uint16_t EM_386 = 3, EM_ARM = 40, EM_X86_64 = 62, EM_AVR = 83, EM_XTENSA = 94, EM_AARCH64 = 183,
                   EM_RISCV = 243;
constexpr uint32_t EF_ARM_BE8 = 0x00800000;
constexpr uint64_t SHF_ALLOC = 0x2, SHF_MERGE = 0x10, SHF_STRINGS = 0x20;
constexpr uint32_t PT_TLS = 7;
constexpr uint16_t SHN_UNDEF = 0, SHN_ABS = 0xfff1, SHN_COMMON = 0xfff2;
constexpr uint8_t STB_LOCAL = 0, STT_FUNC = 2, STT_SECTION = 3, STT_TLS = 6, STT_INDIRECT_FUNCTION = 10;

struct elf_section {
  std::string name;
  uint32_t type = 0;
  uint64_t flags = 0, address = 0, offset = 0, size = 0, entsize = 0;
  uint32_t link = 0, info = 0;
};

struct elf_symbol {
  std::string name;
  uint64_t value = 0, size = 0;
  uint16_t shndx = 0;
  uint8_t bind = 0, type = 0, other = 0;
};

struct elf_rela {
  uint64_t offset = 0;
  uint32_t symbol = 0, type = 0;
  int64_t addend = 0;
  bool in_place = false;  // a REL entry: the addend is in the relocated field, read separately
};

struct elf_file {
  std::vector<uint8_t> bytes;
  bool big = false;
  bool wide = true;  // ELF64
  uint16_t machine = 0;
  uint32_t flags = 0;
  std::vector<elf_section> sections;
  std::vector<elf_symbol> symbols;         // .symtab
  std::vector<elf_symbol> dynamic_symbols; // .dynsym
  uint64_t tls_address = 0, tls_align = 1, tls_size = 0;
  bool has_tls = false;

  uint64_t read(uint64_t at, unsigned size) const {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) {
      uint64_t b = bytes[at + i];
      v |= big ? b << (8 * (size - 1 - i)) : b << (8 * i);
    }
    return v;
  }
  bool within(uint64_t at, uint64_t size) const { return at <= bytes.size() && size <= bytes.size() - at; }
  unsigned word_size() const { return wide ? 8 : 4; }
  bool x86() const { return machine == EM_X86_64 || machine == EM_386; }
  // ARM instructions are in the file's byte order, except in a BE8 image; AArch64 ones are always little-endian.
  bool code_big() const { return machine == EM_ARM && big && (flags & EF_ARM_BE8) == 0; }
  uint64_t read_code(uint64_t at, unsigned size) const {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) {
      uint64_t b = bytes[at + i];
      v |= code_big() ? b << (8 * (size - 1 - i)) : b << (8 * i);
    }
    return v;
  }
  std::string string_at(uint32_t section, uint64_t offset) const {
    if (section >= sections.size()) return "";
    const elf_section& s = sections[section];
    if (offset >= s.size || !within(s.offset, s.size)) return "";
    const char* start = reinterpret_cast<const char*>(&bytes[s.offset + offset]);
    return std::string(start, strnlen(start, s.size - offset));
  }
  std::vector<uint8_t> contents(const elf_section& s) const {
    if (s.type == SHT_NOBITS || !within(s.offset, s.size)) return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(s.offset),
                                bytes.begin() + static_cast<ptrdiff_t>(s.offset + s.size));
  }
};

// Reads an AArch64, ARM, Xtensa, AVR, RISC-V or x86 ELF file; the reason it is not one otherwise.
std::string parse_elf(elf_file& f) {
  if (f.bytes.size() < 52 || std::memcmp(f.bytes.data(), "\x7f" "ELF", 4) != 0) return "not an ELF file";
  if (f.bytes[4] != 1 && f.bytes[4] != 2) return "neither ELF32 nor ELF64";
  f.wide = f.bytes[4] == 2;
  if (f.wide && f.bytes.size() < 64) return "not an ELF file";
  f.big = f.bytes[5] == 2;
  f.machine = static_cast<uint16_t>(f.read(18, 2));
  // x86-64 comes in both classes (ELF32 for x32).
  if (f.wide && f.machine != EM_AARCH64 && f.machine != EM_RISCV && f.machine != EM_X86_64)
    return "ELF64 of neither AArch64, RISC-V nor x86-64";
  if (!f.wide && f.machine != EM_ARM && f.machine != EM_XTENSA && f.machine != EM_RISCV && f.machine != EM_AVR &&
      f.machine != EM_386 && f.machine != EM_X86_64)
    return "ELF32 of neither ARM, Xtensa, RISC-V, AVR nor x86";
  // The header's fields: ELF64 places and sizes, or ELF32 ones.
  const unsigned w = f.word_size();
  const uint64_t phoff = f.read(f.wide ? 32 : 28, w), shoff = f.read(f.wide ? 40 : 32, w);
  f.flags = static_cast<uint32_t>(f.read(f.wide ? 48 : 36, 4));
  const uint64_t rest = f.wide ? 54 : 42;
  uint32_t phentsize = static_cast<uint32_t>(f.read(rest, 2)), phnum = static_cast<uint32_t>(f.read(rest + 2, 2));
  uint32_t shentsize = static_cast<uint32_t>(f.read(rest + 4, 2)), shnum = static_cast<uint32_t>(f.read(rest + 6, 2));
  uint32_t shstrndx = static_cast<uint32_t>(f.read(rest + 8, 2));
  const uint32_t section_header = f.wide ? 64 : 40, symbol_size = f.wide ? 24 : 16, segment_header = f.wide ? 56 : 32;
  if (shnum != 0 && (shentsize < section_header || !f.within(shoff, uint64_t{shnum} * shentsize))) return "bad section table";
  for (uint32_t i = 0; i < shnum; ++i) {
    uint64_t h = shoff + uint64_t{i} * shentsize;
    elf_section s;
    s.name = std::to_string(f.read(h, 4));  // replaced below
    s.type = static_cast<uint32_t>(f.read(h + 4, 4));
    s.flags = f.read(h + 8, w);
    s.address = f.read(h + 8 + w, w);
    s.offset = f.read(h + 8 + 2 * w, w);
    s.size = f.read(h + 8 + 3 * w, w);
    s.link = static_cast<uint32_t>(f.read(h + 8 + 4 * w, 4));
    s.info = static_cast<uint32_t>(f.read(h + 12 + 4 * w, 4));
    s.entsize = f.read(h + 16 + 5 * w, w);
    if (s.type != SHT_NOBITS && !f.within(s.offset, s.size)) return "section past the end of the file";
    f.sections.push_back(s);
  }
  for (elf_section& s : f.sections) s.name = f.string_at(shstrndx, std::strtoull(s.name.c_str(), nullptr, 10));
  for (const elf_section& s : f.sections) {
    if (s.type != SHT_SYMTAB && s.type != SHT_DYNSYM) continue;
    auto& out = s.type == SHT_SYMTAB ? f.symbols : f.dynamic_symbols;
    for (uint64_t at = s.offset; at + symbol_size <= s.offset + s.size; at += symbol_size) {
      elf_symbol y;
      y.name = f.string_at(s.link, f.read(at, 4));
      const uint64_t info_at = f.wide ? at + 4 : at + 12;
      uint8_t info = static_cast<uint8_t>(f.read(info_at, 1));
      y.bind = info >> 4;
      y.type = info & 15;
      y.other = static_cast<uint8_t>(f.read(info_at + 1, 1));
      y.shndx = static_cast<uint16_t>(f.read(info_at + 2, 2));
      y.value = f.read(f.wide ? at + 8 : at + 4, w);
      y.size = f.read(f.wide ? at + 16 : at + 8, w);
      out.push_back(y);
    }
  }
  if (phnum != 0 && phentsize >= segment_header && f.within(phoff, uint64_t{phnum} * phentsize))
    for (uint32_t i = 0; i < phnum; ++i) {
      uint64_t h = phoff + uint64_t{i} * phentsize;
      if (f.read(h, 4) != PT_TLS) continue;
      f.has_tls = true;
      f.tls_address = f.read(f.wide ? h + 16 : h + 8, w);
      f.tls_size = f.read(f.wide ? h + 40 : h + 20, w);
      f.tls_align = std::max<uint64_t>(f.read(f.wide ? h + 48 : h + 28, w), 1);
    }
  return "";
}

int64_t sign_extend(uint64_t value, unsigned bits) {
  if (bits >= 64) return static_cast<int64_t>(value);  // a whole word: its bits as they stand
  uint64_t m = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((value & ((m << 1) - 1)) ^ m) - static_cast<int64_t>(m);
}

unsigned relocation_size(const elf_file& f, const elf_section& s) {
  const unsigned w = f.word_size();
  return s.type == SHT_RELA ? 3 * w : 2 * w;
}

// The entries of a RELA or REL section; a REL entry's addend is left to the reader of its field.
std::vector<elf_rela> relocations_of(const elf_file& f, const elf_section& s) {
  std::vector<elf_rela> out;
  if (s.type != SHT_RELA && s.type != SHT_REL) return out;
  const unsigned w = f.word_size(), size = relocation_size(f, s);
  for (uint64_t at = s.offset; at + size <= s.offset + s.size; at += size) {
    uint64_t info = f.read(at + w, w);
    elf_rela r;
    r.offset = f.read(at, w);
    r.symbol = static_cast<uint32_t>(f.wide ? info >> 32 : info >> 8);
    r.type = static_cast<uint32_t>(f.wide ? info & 0xffffffff : info & 0xff);
    if (s.type == SHT_RELA) {
      r.addend = sign_extend(f.read(at + 2 * w, w), 8 * w);
    } else {
      r.in_place = true;
    }
    out.push_back(r);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// AArch64 instruction fields

uint64_t page(uint64_t address) { return address & ~uint64_t{0xfff}; }

constexpr uint32_t NOP = 0xd503201f;
bool is_b(uint32_t i) { return (i & 0xfc000000) == 0x14000000; }
bool is_bl(uint32_t i) { return (i & 0xfc000000) == 0x94000000; }
int64_t branch26(uint32_t i) { return sign_extend(i & 0x3ffffff, 26) * 4; }
bool is_condbr(uint32_t i) { return (i & 0xff000010) == 0x54000000 || (i & 0x7e000000) == 0x34000000; }
int64_t branch19(uint32_t i) { return sign_extend((i >> 5) & 0x7ffff, 19) * 4; }
bool is_tbz(uint32_t i) { return (i & 0x7e000000) == 0x36000000; }
int64_t branch14(uint32_t i) { return sign_extend((i >> 5) & 0x3fff, 14) * 4; }
bool is_adr(uint32_t i) { return (i & 0x9f000000) == 0x10000000; }
bool is_adrp(uint32_t i) { return (i & 0x9f000000) == 0x90000000; }
int64_t adr_immediate(uint32_t i) { return sign_extend((((i >> 5) & 0x7ffff) << 2) | ((i >> 29) & 3), 21); }
bool is_add_immediate(uint32_t i) { return (i & 0x5f800000) == 0x11000000; }
uint32_t imm12(uint32_t i) { return (i >> 10) & 0xfff; }
bool add_shifted(uint32_t i) { return ((i >> 22) & 1) != 0; }
bool is_load_store_unsigned(uint32_t i) { return (i & 0x3b000000) == 0x39000000; }
bool is_load_literal(uint32_t i) { return (i & 0x3b000000) == 0x18000000; }
bool is_move_wide(uint32_t i) { return (i & 0x1f800000) == 0x12800000; }
unsigned move_opc(uint32_t i) { return (i >> 29) & 3; }  // 0 MOVN, 2 MOVZ, 3 MOVK
unsigned move_hw(uint32_t i) { return (i >> 21) & 3; }
uint32_t imm16(uint32_t i) { return (i >> 5) & 0xffff; }
unsigned rd(uint32_t i) { return i & 31; }
unsigned rn(uint32_t i) { return (i >> 5) & 31; }
bool is_br(uint32_t i) { return (i & 0xfffffc1f) == 0xd61f0000; }
bool is_bti(uint32_t i) { return (i & 0xffffff3f) == 0xd503241f; }

// ---------------------------------------------------------------------------------------------------------------
// ARM and Thumb instruction fields
//
// A field is read as a value: a data word, a branch's offset, a MOVW or MOVT immediate, a signed offset of a load
// or of ADD/SUB. An input's REL entry takes its addend from the field's value this way; the output's field must
// then hold the relocation's result, read back the same way or by the instruction's own meaning.

namespace armr {
constexpr uint32_t NONE = 0, PC24 = 1, ABS32 = 2, REL32 = 3, LDR_PC_G0 = 4, ABS16 = 5, ABS12 = 6, THM_ABS5 = 7,
                   ABS8 = 8, SBREL32 = 9, THM_CALL = 10, THM_PC8 = 11, XPC25 = 15, THM_XPC22 = 16, GOTOFF32 = 24,
                   BASE_PREL = 25, GOT_BREL = 26, PLT32 = 27, CALL = 28, JUMP24 = 29, THM_JUMP24 = 30,
                   TARGET1 = 38, V4BX = 40, TARGET2 = 41, PREL31 = 42, MOVW_ABS_NC = 43, MOVT_ABS = 44,
                   MOVW_PREL_NC = 45, MOVT_PREL = 46, THM_MOVW_ABS_NC = 47, THM_MOVT_ABS = 48,
                   THM_MOVW_PREL_NC = 49, THM_MOVT_PREL = 50, THM_JUMP19 = 51, THM_JUMP6 = 52,
                   THM_ALU_PREL_11_0 = 53, THM_PC12 = 54, ABS32_NOI = 55, REL32_NOI = 56, ALU_PC_G0_NC = 57,
                   ALU_PC_G2 = 61, LDR_PC_G1 = 62, LDR_PC_G2 = 63, LDRS_PC_G0 = 64, LDRS_PC_G2 = 66,
                   LDC_PC_G0 = 67, LDC_PC_G2 = 69, TLS_GOTDESC = 90, TLS_CALL = 91,
                   TLS_DESCSEQ = 92, THM_TLS_CALL = 93, GOT_ABS = 95, GOT_PREL = 96, THM_JUMP11 = 102,
                   THM_JUMP8 = 103, TLS_GD32 = 104, TLS_LDM32 = 105, TLS_LDO32 = 106, TLS_IE32 = 107,
                   TLS_LE32 = 108, THM_TLS_DESCSEQ16 = 129, THM_TLS_DESCSEQ32 = 130, THM_ALU_ABS_G0_NC = 132,
                   THM_ALU_ABS_G3_NC = 135;

bool is_thumb16(uint32_t type) {
  return type == THM_PC8 || type == THM_ABS5 || type == THM_JUMP6 || type == THM_JUMP11 || type == THM_JUMP8 ||
         type == THM_TLS_DESCSEQ16 || (type >= THM_ALU_ABS_G0_NC && type <= THM_ALU_ABS_G3_NC);
}
bool is_thumb32(uint32_t type) {
  return type == THM_CALL || type == THM_XPC22 || type == THM_JUMP24 || type == THM_JUMP19 ||
         (type >= THM_MOVW_ABS_NC && type <= THM_MOVT_PREL) || (type >= 87 && type <= 89) ||
         type == THM_ALU_PREL_11_0 || type == THM_PC12 || type == THM_TLS_CALL || type == THM_TLS_DESCSEQ32 ||
         (type >= 136 && type <= 138);
}
unsigned field_size(uint32_t type) {
  if (type == ABS8) return 1;
  if (type == ABS16 || is_thumb16(type)) return 2;
  return 4;
}

// The group relocations: which group of which instruction kind.
enum class group_kind { alu, ldr, ldrs, ldc };
struct group_form {
  group_kind kind;
  unsigned n;
};
std::optional<group_form> group_of(uint32_t type) {
  if (type == LDR_PC_G0) return group_form{group_kind::ldr, 0};
  if (type >= ALU_PC_G0_NC && type <= ALU_PC_G2) {
    static constexpr unsigned n[] = {0, 0, 1, 1, 2};
    return group_form{group_kind::alu, n[type - ALU_PC_G0_NC]};
  }
  if (type == LDR_PC_G1 || type == LDR_PC_G2) return group_form{group_kind::ldr, type - LDR_PC_G1 + 1};
  if (type >= LDRS_PC_G0 && type <= LDRS_PC_G2) return group_form{group_kind::ldrs, type - LDRS_PC_G0};
  if (type >= LDC_PC_G0 && type <= LDC_PC_G2) return group_form{group_kind::ldc, type - LDC_PC_G0};
  return std::nullopt;
}

// ARM B, BL and BLX: the offset from the instruction's address plus 8 (with BLX's half-word bit).
bool is_blx_immediate(uint32_t i) { return (i & 0xfe000000) == 0xfa000000; }
bool is_arm_branch(uint32_t i) { return (i & 0x0e000000) == 0x0a000000; }
int64_t arm_branch_offset(uint32_t i) {
  return sign_extend(i & 0xffffff, 24) * 4 + (is_blx_immediate(i) ? ((i >> 24) & 1) * 2 : 0);
}
// Thumb BL, BLX and B.W (S:I1:I2:imm10:imm11), B<cond>.W (S:J2:J1:imm6:imm11): from the address plus 4.
bool is_thumb_bl(uint32_t i) { return (i & 0xf800d000) == 0xf000d000; }
bool is_thumb_blx(uint32_t i) { return (i & 0xf800d001) == 0xf000c000; }
bool is_thumb_b_wide(uint32_t i) { return (i & 0xf800d000) == 0xf0009000; }
bool is_thumb_b_cond_wide(uint32_t i) { return (i & 0xf800d000) == 0xf0008000 && ((i >> 22) & 0xe) != 0xe; }
int64_t thumb_branch_offset(uint32_t i) {
  const uint32_t s = (i >> 26) & 1, j1 = (i >> 13) & 1, j2 = (i >> 11) & 1;
  const uint32_t i1 = ~(j1 ^ s) & 1, i2 = ~(j2 ^ s) & 1;
  return sign_extend(s << 24 | i1 << 23 | i2 << 22 | ((i >> 16) & 0x3ff) << 12 | (i & 0x7ff) << 1, 25);
}
int64_t thumb_cond_branch_offset(uint32_t i) {
  const uint32_t s = (i >> 26) & 1, j1 = (i >> 13) & 1, j2 = (i >> 11) & 1;
  return sign_extend(s << 20 | j2 << 19 | j1 << 18 | ((i >> 16) & 0x3f) << 12 | (i & 0x7ff) << 1, 21);
}
// MOVW and MOVT, ARM (imm4:imm12) and Thumb (imm4:i:imm3:imm8).
bool is_arm_movw(uint32_t i) { return (i & 0x0ff00000) == 0x03000000; }
bool is_arm_movt(uint32_t i) { return (i & 0x0ff00000) == 0x03400000; }
uint32_t arm_imm16(uint32_t i) { return ((i >> 4) & 0xf000) | (i & 0xfff); }
bool is_thumb_movw(uint32_t i) { return (i & 0xfbf08000) == 0xf2400000; }
bool is_thumb_movt(uint32_t i) { return (i & 0xfbf08000) == 0xf2c00000; }
uint32_t thumb_imm16(uint32_t i) {
  return ((i >> 16) & 0xf) << 12 | ((i >> 26) & 1) << 11 | ((i >> 12) & 7) << 8 | (i & 0xff);
}
// ADD and SUB with a rotated immediate; the loads' offsets with their up bit.
uint32_t arm_rotated_immediate(uint32_t i) {
  const uint32_t rotate = ((i >> 8) & 0xf) * 2, imm = i & 0xff;
  return rotate == 0 ? imm : (imm >> rotate) | (imm << (32 - rotate));
}
unsigned arm_alu_opcode(uint32_t i) { return (i >> 21) & 0xf; }  // 4 ADD, 2 SUB
bool arm_up(uint32_t i) { return ((i >> 23) & 1) != 0; }
uint32_t arm_ldrs_offset(uint32_t i) { return ((i >> 4) & 0xf0) | (i & 0xf); }
// Thumb ADDW/SUBW from the PC (ADR) and the literal loads: imm12 (i:imm3:imm8 for ADR).
bool is_thumb_adr_wide(uint32_t i) { return (i & 0xfbff8000) == 0xf20f0000 || (i & 0xfbff8000) == 0xf2af0000; }
bool thumb_adr_subtracts(uint32_t i) { return (i & 0x00f00000) != 0; }
uint32_t thumb_adr_imm12(uint32_t i) { return ((i >> 26) & 1) << 11 | ((i >> 12) & 7) << 8 | (i & 0xff); }
bool is_thumb_literal_load(uint32_t i) { return (i & 0xfe0f0000) == 0xf80f0000; }

// What the field of a relocation type holds in its bits (a word, a halfword, or a Thumb-2 pair high first); none
// for a type whose field is not read this way.
std::optional<int64_t> field_value(uint32_t type, uint32_t bits) {
  switch (type) {
    case NONE: case V4BX: case TLS_CALL: case THM_TLS_CALL: case TLS_DESCSEQ: case THM_TLS_DESCSEQ16:
    case THM_TLS_DESCSEQ32:
      return 0;
    case ABS32: case REL32: case SBREL32: case GOTOFF32: case BASE_PREL: case GOT_BREL: case TARGET1:
    case TARGET2: case ABS32_NOI: case REL32_NOI: case GOT_ABS: case GOT_PREL: case TLS_GOTDESC: case TLS_GD32:
    case TLS_LDM32: case TLS_LDO32: case TLS_IE32: case TLS_LE32:
      return sign_extend(bits, 32);
    case PREL31: return sign_extend(bits, 31);
    case ABS16: return sign_extend(bits, 16);
    case ABS8: return sign_extend(bits, 8);
    case ABS12: return bits & 0xfff;
    case PC24: case XPC25: case PLT32: case CALL: case JUMP24: return arm_branch_offset(bits);
    case THM_CALL: case THM_XPC22: case THM_JUMP24: return thumb_branch_offset(bits);
    case THM_JUMP19: return thumb_cond_branch_offset(bits);
    case THM_JUMP11: return sign_extend((bits & 0x7ff) << 1, 12);
    case THM_JUMP8: return sign_extend((bits & 0xff) << 1, 9);
    case THM_JUMP6: return ((bits & 0x200) >> 3) | ((bits & 0xf8) >> 2);
    case MOVW_ABS_NC: case MOVT_ABS: case MOVW_PREL_NC: case MOVT_PREL: return sign_extend(arm_imm16(bits), 16);
    case THM_MOVW_ABS_NC: case THM_MOVT_ABS: case THM_MOVW_PREL_NC: case THM_MOVT_PREL:
      return sign_extend(thumb_imm16(bits), 16);
    // A narrow PC-relative load cannot hold a negative offset: its field counts from the place plus 4, so that
    // the assembler's -4 is all ones.
    case THM_PC8: return static_cast<int64_t>((((bits & 0xff) << 2) + 4) & 0x3fc) - 4;
    case THM_PC12: {
      const int64_t a = bits & 0xfff;
      return arm_up(bits) ? a : -a;
    }
    case THM_ALU_PREL_11_0: {
      const int64_t a = thumb_adr_imm12(bits);
      return thumb_adr_subtracts(bits) ? -a : a;
    }
    default: break;
  }
  if (type >= THM_ALU_ABS_G0_NC && type <= THM_ALU_ABS_G3_NC) return bits & 0xff;
  if (auto g = group_of(type); g) {
    int64_t a = 0;
    switch (g->kind) {
      case group_kind::alu:
        if (arm_alu_opcode(bits) != 4 && arm_alu_opcode(bits) != 2) return std::nullopt;
        a = arm_rotated_immediate(bits);
        return arm_alu_opcode(bits) == 2 ? -a : a;
      case group_kind::ldr: a = bits & 0xfff; break;
      case group_kind::ldrs: a = arm_ldrs_offset(bits); break;
      case group_kind::ldc: a = (bits & 0xff) << 2; break;
    }
    return arm_up(bits) ? a : -a;
  }
  return std::nullopt;
}

// The n-th group of a magnitude: the eight bits from an even bit position whose window holds the most
// significant bit left, taken from the top; and what remains under it.
uint32_t group_value(uint32_t magnitude, unsigned n, uint32_t* rest) {
  uint32_t g = 0;
  for (unsigned k = 0; k <= n; ++k) {
    g = 0;
    if (magnitude != 0) {
      int top = 31;
      while (((magnitude >> top) & 1) == 0) --top;
      int low = std::max(0, top - 7);
      low += low & 1;
      g = magnitude & (0xffu << low);
    }
    magnitude &= ~g;
  }
  *rest = magnitude;
  return g;
}

}  // namespace armr

// ---------------------------------------------------------------------------------------------------------------
// The output

struct dynamic_reloc {
  uint32_t type = 0;
  std::string symbol;  // empty for RELATIVE
  int64_t addend = 0;
};

// The dynamic relocations the checks look for, by machine (NO_TYPE where a machine has none of a kind): the
// word-sized absolute one, GOT and PLT slots, relative words, indirect-function words, the offset from the thread
// pointer, TLS descriptors, TLS module and offset pairs, and the negated offset from the thread pointer (i386's
// other form of it).
constexpr uint32_t NO_TYPE = ~uint32_t{0};
struct dynamic_types {
  uint32_t absolute, glob_dat, jump_slot, relative, irelative, tprel, tlsdesc, dtpmod, dtpoff, tprel_negated;
};
constexpr dynamic_types AARCH64_DYNAMIC{257, 1025, 1026, 1027, 1032, 1030, 1031, 1028, 1029, NO_TYPE};
constexpr dynamic_types ARM_DYNAMIC{2, 21, 22, 23, 160, 19, 13, 17, 18, NO_TYPE};
// RISC-V fills a GOT slot of a symbol with the plain word relocation.
constexpr dynamic_types RISCV32_DYNAMIC{1, 1, 5, 3, 58, 10, NO_TYPE, 6, 8, NO_TYPE};
constexpr dynamic_types RISCV64_DYNAMIC{2, 2, 5, 3, 58, 11, NO_TYPE, 7, 9, NO_TYPE};
constexpr dynamic_types X86_64_DYNAMIC{1, 6, 7, 8, 37, 18, 36, 16, 17, NO_TYPE};
constexpr dynamic_types I386_DYNAMIC{1, 6, 7, 8, 42, 14, 41, 35, 36, 37};
// AVR programs are linked static.
constexpr dynamic_types NO_DYNAMIC{NO_TYPE, NO_TYPE, NO_TYPE, NO_TYPE, NO_TYPE,
                                   NO_TYPE, NO_TYPE, NO_TYPE, NO_TYPE, NO_TYPE};

struct output_image {
  elf_file f;
  dynamic_types types = AARCH64_DYNAMIC;
  std::map<std::string, const elf_symbol*> globals;       // defined globals and weak symbols
  std::multimap<std::string, const elf_symbol*> locals;   // defined local symbols
  std::map<std::string, const elf_symbol*> dynamic;       // .dynsym by name
  std::map<uint64_t, dynamic_reloc> dynamic_relocs;       // by place
  std::vector<uint64_t> got_slots;                        // words (8 or 4 bytes) of .got and .got.plt
  std::vector<const elf_section*> allocated;              // with contents
  uint64_t word_mask = ~uint64_t{0};                      // the bits of an address

  bool same_word(uint64_t a, uint64_t b) const { return ((a ^ b) & word_mask) == 0; }
  bool holds(const std::vector<uint64_t>& values, uint64_t v) const {
    return std::any_of(values.begin(), values.end(), [&](uint64_t c) { return same_word(c, v); });
  }
  std::optional<uint8_t> byte(uint64_t address) const {
    const elf_section* s = section_at(address, 1);
    if (s == nullptr) return std::nullopt;
    return f.bytes[s->offset + (address - s->address)];
  }
  // Whether the output holds these bytes at the address.
  bool bytes_at(uint64_t address, std::initializer_list<uint8_t> wanted) const {
    const elf_section* s = section_at(address, wanted.size());
    return s != nullptr && std::equal(wanted.begin(), wanted.end(), &f.bytes[s->offset + (address - s->address)]);
  }
  // The address _GLOBAL_OFFSET_TABLE_ names, when the output has the symbol.
  std::optional<uint64_t> got_symbol() const {
    if (auto g = globals.find("_GLOBAL_OFFSET_TABLE_"); g != globals.end()) return g->second->value;
    if (locals.count("_GLOBAL_OFFSET_TABLE_") == 1) return locals.find("_GLOBAL_OFFSET_TABLE_")->second->value;
    return std::nullopt;
  }
  // The GOT base of x86 code: _GLOBAL_OFFSET_TABLE_, which starts .got.plt.
  std::optional<uint64_t> got_base() const {
    if (auto g = got_symbol()) return g;
    for (const char* name : {".got.plt", ".got"})
      for (const elf_section& s : f.sections)
        if (s.name == name) return s.address;
    return std::nullopt;
  }

  const elf_section* section_at(uint64_t address, uint64_t size) const {
    for (const elf_section* s : allocated)
      if (address >= s->address && size <= s->size && address - s->address <= s->size - size) return s;
    return nullptr;
  }
  std::optional<uint64_t> word(uint64_t address, unsigned size) const {
    const elf_section* s = section_at(address, size);
    if (s == nullptr) return std::nullopt;
    return f.read(s->offset + (address - s->address), size);
  }
  // A word or a halfword of code in the code's byte order: ARM and Thumb instructions, RISC-V's compressed ones,
  // AVR's words.
  std::optional<uint32_t> code(uint64_t address, unsigned size) const {
    const elf_section* s = section_at(address, size);
    if (s == nullptr) return std::nullopt;
    return static_cast<uint32_t>(f.read_code(s->offset + (address - s->address), size));
  }
  // A 32-bit Thumb instruction: its first halfword in the high half.
  std::optional<uint32_t> thumb32(uint64_t address) const {
    auto upper = code(address, 2), lower = code(address + 2, 2);
    if (!upper || !lower) return std::nullopt;
    return *upper << 16 | *lower;
  }
  // AArch64 instructions are little-endian in either byte order of the file.
  std::optional<uint32_t> insn(uint64_t address) const {
    const elf_section* s = section_at(address, 4);
    if (s == nullptr) return std::nullopt;
    const uint8_t* b = &f.bytes[s->offset + (address - s->address)];
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  // An Xtensa instruction of the core's 24-bit or 16-bit formats (byte 0 at the lowest address in either byte order
  // of the file), with its length; nothing for the 64-bit bundles.
  std::optional<uint32_t> xtensa_insn(uint64_t address, unsigned* length) const {
    const elf_section* s = section_at(address, 2);
    if (s == nullptr) return std::nullopt;
    const uint8_t* b = &f.bytes[s->offset + (address - s->address)];
    const unsigned op0 = b[0] & 0xf;
    if (op0 >= 0xe) return std::nullopt;
    *length = op0 >= 8 ? 2 : 3;
    if (section_at(address, *length) == nullptr) return std::nullopt;
    return *length == 2 ? uint32_t{b[0]} | uint32_t{b[1]} << 8 : uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
  }
  // Every output address whose bytes start with the given ones.
  std::vector<uint64_t> find_bytes(const std::vector<uint8_t>& wanted) const {
    std::vector<uint64_t> out;
    if (wanted.empty()) return out;
    for (const elf_section* s : allocated) {
      const uint8_t* begin = &f.bytes[s->offset];
      const uint8_t* end = begin + s->size;
      for (const uint8_t* p = begin; (p = std::search(p, end, wanted.begin(), wanted.end())) != end; ++p)
        out.push_back(s->address + static_cast<uint64_t>(p - begin));
    }
    return out;
  }
  // The offset of the TLS segment's start from the thread pointer.
  std::optional<uint64_t> tls_offset_base() const {
    if (!f.has_tls) return std::nullopt;
    // RISC-V: the thread pointer addresses the TLS block itself.
    if (f.machine == EM_RISCV) return 0;
    // Variant 2 (x86): the TLS block ends, aligned, at the thread pointer.
    if (f.x86()) return uint64_t{0} - (f.tls_size + f.tls_align - 1) / f.tls_align * f.tls_align;
    // Variant 1: the thread pointer addresses a control block (16 bytes on AArch64, 8 on ARM and Xtensa), the TLS block
    // follows aligned.
    const uint64_t block = f.machine == EM_ARM || f.machine == EM_XTENSA ? 8 : 16;
    return (block + f.tls_align - 1) / f.tls_align * f.tls_align;
  }
};

std::string read_output(output_image& o, const std::string& path, std::vector<uint8_t> bytes) {
  o.f.bytes = std::move(bytes);
  std::string why = parse_elf(o.f);
  if (!why.empty()) return path + ": " + why;
  if (o.f.machine == EM_ARM) o.types = ARM_DYNAMIC;
  if (o.f.machine == EM_RISCV) o.types = o.f.wide ? RISCV64_DYNAMIC : RISCV32_DYNAMIC;
  if (o.f.machine == EM_AVR) o.types = NO_DYNAMIC;
  if (o.f.machine == EM_X86_64) o.types = X86_64_DYNAMIC;
  if (o.f.machine == EM_386) o.types = I386_DYNAMIC;
  for (const elf_symbol& y : o.f.symbols) {
    if (y.shndx == SHN_UNDEF || y.name.empty()) continue;
    if (y.bind == STB_LOCAL) o.locals.emplace(y.name, &y);
    else o.globals.emplace(y.name, &y);
  }
  // A shared library's symbol the output defines (at its copy) may be named with its version ("counter@V1"): it
  // is also the definition of its plain name, unless the output has one of that name itself.
  for (const elf_symbol& y : o.f.symbols) {
    const size_t at = y.name.find('@');
    if (y.shndx == SHN_UNDEF || y.bind == STB_LOCAL || at == std::string::npos || at == 0) continue;
    o.globals.emplace(y.name.substr(0, at), &y);
  }
  for (const elf_symbol& y : o.f.dynamic_symbols) o.dynamic.emplace(y.name, &y);
  const unsigned w = o.f.word_size();
  if (!o.f.wide) o.word_mask = 0xffffffff;
  for (const elf_section& s : o.f.sections) {
    if ((s.flags & SHF_ALLOC) != 0 && s.type != SHT_NOBITS && s.size != 0) o.allocated.push_back(&s);
    if ((s.flags & SHF_ALLOC) != 0 && (s.type == SHT_RELA || s.type == SHT_REL)) {
      const elf_section& table = s.link < o.f.sections.size() ? o.f.sections[s.link] : s;
      const uint64_t symbol_size = o.f.wide ? 24 : 16;
      for (const elf_rela& r : relocations_of(o.f, s)) {
        dynamic_reloc d{r.type, "", r.addend};
        if (r.symbol != 0 && table.type == SHT_DYNSYM) {
          uint64_t at = table.offset + uint64_t{r.symbol} * symbol_size;
          if (at + symbol_size <= table.offset + table.size) d.symbol = o.f.string_at(table.link, o.f.read(at, 4));
        }
        o.dynamic_relocs[r.offset] = d;
      }
    }
    if ((s.name == ".got" || s.name == ".got.plt") && s.type != SHT_NOBITS)
      for (uint64_t a = s.address; a + w <= s.address + s.size; a += w) o.got_slots.push_back(a);
  }
  // A REL entry's addend is the word it fills, once the sections are known (an i386 TLS descriptor's is the
  // descriptor's second word).
  for (const elf_section& s : o.f.sections) {
    if ((s.flags & SHF_ALLOC) == 0 || s.type != SHT_REL) continue;
    for (const elf_rela& r : relocations_of(o.f, s)) {
      const bool second = o.f.machine == EM_386 && r.type == o.types.tlsdesc;
      if (auto word = o.word(second ? r.offset + w : r.offset, w); word)
        o.dynamic_relocs[r.offset].addend = static_cast<int64_t>(*word);
    }
  }
  return "";
}

// ---------------------------------------------------------------------------------------------------------------
// The checks

// What one relocation may resolve to: the candidate targets S + A, or, for a symbol only another module defines,
// its name (the output's dynamic relocations and PLT entries then bind it).
struct target {
  std::vector<uint64_t> addresses;
  std::string symbol;       // the relocation's symbol name, for dynamic bindings
  bool undefined = false;   // no definition in the output: bound at run time, or 0 for a weak reference
  bool weak_undefined = false;
  bool tls = false;
  std::vector<uint64_t> tp_offsets;   // TLS: offsets from the thread pointer
  std::vector<uint64_t> dtp_offsets;  // TLS: offsets in the module's TLS block
  // A alone: for the forms that add it to a GOT slot rather than to S, and for the x86 forms whose addend counts the
  // distance from the field to the end of its instruction (their addresses are then S alone).
  int64_t addend = 0;
  bool function = false;  // a function: on ARM its address says its state (bit 0 set in Thumb code)
  // A RISC-V %pcrel_lo: the output address of the AUIPC its symbol labels, that AUIPC's relocation and its target.
  std::optional<uint64_t> hi_place;
  uint32_t hi_type = 0;
  std::shared_ptr<target> hi;
  int64_t lo_addend = 0;  // the %pcrel_lo's own addend, added to what the AUIPC reached
  bool global = false;    // a symbol of global or weak binding
  // An indirect function's resolver (its symbol's value plus the addend): a word the loader fills from it by an
  // IRELATIVE relocation names the function as its PLT entry does.
  std::optional<uint64_t> resolver;
};

class checker {
 public:
  explicit checker(const output_image& o) : out_(o) {}

  // The set of candidates the field agrees with (a subset of the candidates given), or a reason it is unchecked.
  struct verdict {
    std::vector<uint64_t> agreeing;  // addresses (or GOT slots) the field agrees with
    std::string unchecked;           // non-empty: not checked, and why
    std::string found;               // what the field holds, for the report
    bool right_without_address = false;  // right, through a dynamic binding of the name
    const char* form = nullptr;          // the way the field reaches the target, when the instruction tells it
  };

  verdict field(uint32_t type, uint64_t p, const target& t);
  // An Xtensa direct call at p (a long call the linker turned into one) that must reach the target.
  verdict xtensa_call_at(uint64_t p, const target& t) const;
  // An Xtensa literal load at p: the literal it loads must hold one of the values, or be bound to the symbol by a
  // dynamic relocation.
  verdict xtensa_literal_holds(uint64_t p, const std::vector<uint64_t>& values, const std::string& symbol) const;
  // A label difference (a RISC-V ADD and SUB pair): the field, of the bytes and mask given, against every pair of
  // the two targets; the field's bits outside the mask keep what the input had.
  verdict difference(uint64_t p, unsigned bytes, uint64_t mask, uint64_t original, const target& plus,
                     const target& minus) const;
  // The PLT entries of an indirect function: those whose slot an IRELATIVE relocation fills from its resolver.
  std::vector<uint64_t> indirect_entries(uint64_t resolver) const;

 private:
  using pick = std::function<bool(uint64_t)>;
  verdict among(const std::vector<uint64_t>& candidates, const pick& ok, std::string found) const {
    verdict v;
    v.found = std::move(found);
    for (uint64_t c : candidates)
      if (ok(c)) v.agreeing.push_back(c);
    return v;
  }
  verdict unchecked(const std::string& why) const {
    verdict v;
    v.unchecked = why;
    return v;
  }
  static std::string hex(uint64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%#llx", static_cast<unsigned long long>(v));
    return b;
  }
  // Where a branch at an address really goes: through veneers, stubs and PLT entries, each address on the way.
  std::vector<uint64_t> branch_path(uint64_t to, std::string* bound) const;
  std::optional<std::string> plt_binding(uint64_t entry, uint64_t* slot) const;
  std::optional<uint64_t> x86_plt_slot(uint64_t entry) const;
  std::optional<std::string> x86_plt_binding(uint64_t entry) const;
  // What a GOT slot holds: an address, the offset from the thread pointer, or that offset negated.
  enum class slot_kind { address, tp, tp_negated };
  // GOT slots that hold a target: by contents, or by a dynamic relocation that fills them.
  std::vector<uint64_t> got_slots_for(const target& t, bool tls) const {
    return got_slots_for(t, tls ? slot_kind::tp : slot_kind::address);
  }
  std::vector<uint64_t> got_slots_for(const target& t, slot_kind kind) const;
  // The first slots of TLS descriptor pairs bound to the target.
  std::vector<uint64_t> descriptor_slots(const target& t) const;
  // The first slots of TLS module and offset pairs: bound to the target, or the module's own (local dynamic).
  std::vector<uint64_t> module_pairs(const target& t, bool module_only) const;
  // The target without its addend (in its addresses and offsets): for the forms that add it to a slot instead.
  target without_addend(const target& t) const;
  // The x86 forms.
  verdict x86_64_field(uint32_t type, uint64_t p, const target& t);
  verdict i386_field(uint32_t type, uint64_t p, const target& t);
  verdict values(unsigned size, uint64_t field, const std::vector<uint64_t>& candidates, const char* form,
                 const std::function<uint64_t(uint64_t)>& value_of = nullptr) const;
  verdict x86_got_load(uint64_t p, const target& t, std::optional<uint64_t> base);
  verdict x86_branch_to(uint64_t to, const target& t);
  bool x86_tls_call_replaced(uint64_t p, const target& t) const;
  verdict x86_slot(uint64_t slot, const std::vector<uint64_t>& slots, const char* form) const;
  verdict data(uint64_t p, unsigned size, const target& t, bool pc_relative);
  verdict branch(uint64_t p, const target& t, uint32_t insn, int64_t offset);
  verdict low12(uint64_t p, uint32_t insn, unsigned scale, const std::vector<uint64_t>& candidates,
                const std::function<uint64_t(uint64_t)>& value_of);
  verdict move_wide(uint32_t insn, unsigned group, bool check_sign, const std::vector<uint64_t>& candidates,
                    const std::function<int64_t(uint64_t)>& value_of);
  verdict page_of(uint64_t p, uint32_t insn, const std::vector<uint64_t>& candidates);
  verdict xtensa_field(uint32_t type, uint64_t p, const target& t);
  verdict xtensa_data(uint64_t p, unsigned size, const target& t, bool pc_relative);
  verdict xtensa_tls_word(uint64_t p, const target& t);
  // ARM and Thumb.
  verdict arm_field(uint32_t type, uint64_t p, const target& t);
  verdict arm_branch(uint32_t type, uint64_t p, const target& t);
  verdict thumb_short_branch(uint32_t type, uint64_t p, const target& t);
  verdict arm_group(uint32_t type, uint64_t p, const target& t);
  std::vector<uint64_t> arm_slots(const target& t, bool tls) const;
  // Where the ARM or Thumb code at an address leads when it is a linker's stub or thunk: each address on the way,
  // bit 0 set for Thumb code.
  std::vector<uint64_t> arm_stub_path(uint64_t at, bool thumb) const;
  // The symbol a PLT entry is bound to; for an indirect function's entry (its slot filled by IRELATIVE) an empty
  // name and the resolver's address in `resolver`.
  std::optional<std::string> arm_plt_binding(uint64_t at, bool thumb, uint64_t* resolver = nullptr) const;
  std::vector<uint64_t> arm_module_pairs(const target& t, bool module_only) const;
  // RISC-V: the fields of each instruction format, also in the shorter forms relaxation rewrites them to.
  verdict riscv_field(uint32_t type, uint64_t p, const target& t);
  verdict riscv_transfer(const target& t, uint64_t destination, const std::string& found) const;
  std::optional<uint64_t> riscv_plt_slot(uint64_t entry) const;
  std::optional<std::string> riscv_plt_binding(uint64_t entry) const;
  std::vector<uint64_t> riscv_hi_candidates(uint32_t hi_type, const target& hi) const;
  std::vector<uint64_t> riscv_gd_slots(const target& t) const;
  uint64_t riscv_mask() const { return out_.f.wide ? ~uint64_t{0} : 0xffffffff; }
  std::optional<uint64_t> global_pointer() const;
  // AVR: 16-bit words of program memory, with jump stubs for far pointers to code.
  verdict avr_field(uint32_t type, uint64_t p, const target& t);
  std::vector<uint64_t> avr_through_stubs(const std::vector<uint64_t>& targets) const;

  const output_image& out_;
};

std::optional<std::string> checker::plt_binding(uint64_t entry, uint64_t* slot) const {
  // ADRP x16, page; LDR x17, [x16, #lo]; ADD x16, x16, #lo; BR x17 (after a landing pad in BTI entries).
  auto i0 = out_.insn(entry);
  if (i0 && is_bti(*i0)) {
    entry += 4;
    i0 = out_.insn(entry);
  }
  auto i1 = out_.insn(entry + 4), i3 = out_.insn(entry + 12);
  if (!i0 || !i1 || !i3 || !is_adrp(*i0) || rd(*i0) != 16 || !is_load_store_unsigned(*i1) || rn(*i1) != 16 ||
      !is_br(*i3) || rn(*i3) != 17)
    return std::nullopt;
  uint64_t at = page(entry) + static_cast<uint64_t>(adr_immediate(*i0)) * 4096 + imm12(*i1) * 8;
  if (slot != nullptr) *slot = at;
  auto d = out_.dynamic_relocs.find(at);
  if (d == out_.dynamic_relocs.end() || d->second.type != out_.types.jump_slot) return std::nullopt;
  return d->second.symbol;
}

std::optional<uint64_t> checker::x86_plt_slot(uint64_t entry) const {
  // An indirect jump through a slot (jmp *slot(%rip); on i386 jmp *slot or jmp *offset(%ebx)), after the landing
  // pad and the branch-bounds prefix of the IBT and MPX entries.
  if (out_.bytes_at(entry, {0xf3, 0x0f, 0x1e, 0xfa}) || out_.bytes_at(entry, {0xf3, 0x0f, 0x1e, 0xfb})) entry += 4;
  if (out_.bytes_at(entry, {0xf2})) entry += 1;
  auto disp = out_.word(entry + 2, 4);
  if (!disp) return std::nullopt;
  if (out_.bytes_at(entry, {0xff, 0x25}))
    return out_.f.machine == EM_X86_64 ? entry + 6 + static_cast<uint64_t>(sign_extend(*disp, 32)) : *disp;
  if (out_.f.machine == EM_386 && out_.bytes_at(entry, {0xff, 0xa3}) && out_.got_base())
    return (*out_.got_base() + *disp) & out_.word_mask;
  return std::nullopt;
}

std::optional<std::string> checker::x86_plt_binding(uint64_t entry) const {
  const std::optional<uint64_t> slot = x86_plt_slot(entry);
  if (!slot) return std::nullopt;
  auto d = out_.dynamic_relocs.find(*slot);
  if (d == out_.dynamic_relocs.end() || (d->second.type != out_.types.jump_slot && d->second.type != out_.types.glob_dat))
    return std::nullopt;
  return d->second.symbol;
}

std::vector<uint64_t> checker::branch_path(uint64_t to, std::string* bound) const {
  std::vector<uint64_t> path{to};
  if (out_.f.x86()) {
    // PLT entries, and direct jumps on the way.
    for (int hop = 0; hop < 4; ++hop) {
      const uint64_t at = path.back();
      if (auto name = x86_plt_binding(at); name) {
        if (bound != nullptr) *bound = *name;
        break;
      }
      auto disp = out_.word(at + 1, 4);
      if (!out_.bytes_at(at, {0xe9}) || !disp) break;
      path.push_back((at + 5 + static_cast<uint64_t>(sign_extend(*disp, 32))) & out_.word_mask);
    }
    return path;
  }
  for (int hop = 0; hop < 4; ++hop) {
    uint64_t at = path.back();
    auto i0 = out_.insn(at);
    if (!i0) break;
    if (is_bti(*i0)) {
      at += 4;
      i0 = out_.insn(at);
      if (!i0) break;
    }
    auto i1 = out_.insn(at + 4), i2 = out_.insn(at + 8), i3 = out_.insn(at + 12);
    if (is_b(*i0)) {
      path.push_back(at + static_cast<uint64_t>(branch26(*i0)));
    } else if (is_adrp(*i0) && rd(*i0) == 16 && i1 && is_add_immediate(*i1) && rn(*i1) == 16 && rd(*i1) == 16 &&
               !add_shifted(*i1) && i2 && is_br(*i2) && rn(*i2) == 16) {
      path.push_back(page(at) + static_cast<uint64_t>(adr_immediate(*i0)) * 4096 + imm12(*i1));
    } else if (is_load_literal(*i0) && rd(*i0) == 16 && i1 && is_br(*i1) && rn(*i1) == 16) {
      auto w = out_.word(at + static_cast<uint64_t>(branch19(*i0)), 8);
      if (!w) break;
      path.push_back(*w);
    } else if (is_load_literal(*i0) && rd(*i0) == 16 && i1 && is_adr(*i1) && rd(*i1) == 17 && i2 &&
               i3 && is_br(*i3) && rn(*i3) == 16) {
      // A position-independent long branch: the literal is the distance from itself.
      uint64_t literal = at + static_cast<uint64_t>(branch19(*i0));
      auto w = out_.word(literal, 8);
      if (!w) break;
      path.push_back(literal + *w);
    } else if (auto name = plt_binding(at, nullptr); name) {
      if (bound != nullptr) *bound = *name;
      break;
    } else {
      break;
    }
  }
  return path;
}

std::vector<uint64_t> checker::got_slots_for(const target& t, slot_kind kind) const {
  const dynamic_types& types = out_.types;
  const bool tls = kind != slot_kind::address;
  const unsigned w = out_.f.word_size();
  // The offsets a slot may hold: from the thread pointer, or that negated.
  std::vector<uint64_t> offsets = t.tp_offsets;
  if (kind == slot_kind::tp_negated)
    for (uint64_t& o : offsets) o = uint64_t{0} - o;
  // A shared library's slot for its own TLS symbol holds the offset in its block, which the loader moves.
  std::vector<uint64_t> module_offsets = t.dtp_offsets;
  if (kind == slot_kind::tp_negated)
    for (uint64_t& o : module_offsets) o = uint64_t{0} - o;
  const bool x86 = out_.f.x86();
  std::vector<uint64_t> slots;
  for (uint64_t slot : out_.got_slots) {
    auto d = out_.dynamic_relocs.find(slot);
    if (d != out_.dynamic_relocs.end()) {
      const dynamic_reloc& r = d->second;
      bool named = !r.symbol.empty() && r.symbol == t.symbol;
      const uint32_t tls_type = kind == slot_kind::tp_negated ? types.tprel_negated : types.tprel;
      const uint64_t addend = static_cast<uint64_t>(r.addend);
      bool holds = tls ? (r.type == tls_type && (named || (r.symbol.empty() && out_.holds(x86 ? module_offsets : offsets, addend))))
                       : ((r.type == types.glob_dat || r.type == types.absolute) && named) ||
                             ((r.type == types.relative || r.type == types.irelative) && out_.holds(t.addresses, addend));
      if (holds) slots.push_back(slot);
      continue;
    }
    auto word = out_.word(slot, w);
    if (!word) continue;
    if (out_.holds(tls ? offsets : t.addresses, *word)) slots.push_back(slot);
  }
  return slots;
}

std::vector<uint64_t> checker::descriptor_slots(const target& t) const {
  std::vector<uint64_t> slots;
  const bool x86 = out_.f.x86();
  for (const auto& [at, r] : out_.dynamic_relocs) {
    if (r.type != out_.types.tlsdesc) continue;
    bool named = !r.symbol.empty() && r.symbol == t.symbol;
    bool local = r.symbol.empty() &&
                 (x86 ? out_.holds(t.dtp_offsets, static_cast<uint64_t>(r.addend))
                      : out_.holds(t.tp_offsets, static_cast<uint64_t>(r.addend) + out_.tls_offset_base().value_or(0)));
    if (named || local) slots.push_back(at);
  }
  return slots;
}

// The first slots of TLS module and offset pairs: general dynamic ones for the target, or the module's own (local
// dynamic, offset 0).
std::vector<uint64_t> checker::module_pairs(const target& t, bool module_only) const {
  std::vector<uint64_t> pairs;
  const dynamic_types& k = out_.types;
  const unsigned w = out_.f.word_size();
  for (uint64_t slot : out_.got_slots) {
    auto first = out_.dynamic_relocs.find(slot), second = out_.dynamic_relocs.find(slot + w);
    auto w0 = out_.word(slot, w), w1 = out_.word(slot + w, w);
    if (!w0 || !w1) continue;
    // The module: the executable's own (1), or a module relocation naming the symbol (or none, for this module).
    const bool module = first == out_.dynamic_relocs.end()
                            ? *w0 == 1
                            : first->second.type == k.dtpmod &&
                                  (module_only || first->second.symbol.empty() || first->second.symbol == t.symbol);
    if (!module) continue;
    if (module_only) {
      if (second == out_.dynamic_relocs.end() && *w1 == 0) pairs.push_back(slot);
      continue;
    }
    // A module relocation that names the symbol binds the pair to it.
    if (first != out_.dynamic_relocs.end() && !first->second.symbol.empty()) {
      pairs.push_back(slot);
      continue;
    }
    if (second != out_.dynamic_relocs.end()) {
      if (second->second.type == k.dtpoff && !t.symbol.empty() && second->second.symbol == t.symbol) pairs.push_back(slot);
      continue;
    }
    // The module's own symbol: the offset word holds its offset in the module's TLS block.
    if (out_.holds(t.dtp_offsets, *w1)) pairs.push_back(slot);
  }
  return pairs;
}

checker::verdict checker::data(uint64_t p, unsigned size, const target& t, bool pc_relative) {
  // A place a dynamic relocation fills is right when that relocation gives the target.
  if (auto d = out_.dynamic_relocs.find(p); d != out_.dynamic_relocs.end() && !pc_relative) {
    const dynamic_reloc& r = d->second;
    if (r.type == out_.types.irelative && t.resolver && out_.same_word(*t.resolver, static_cast<uint64_t>(r.addend))) {
      // The function's address as the loader computes it: no address of the output to agree on.
      verdict v;
      v.found = "IRELATIVE " + hex(static_cast<uint64_t>(r.addend));
      v.right_without_address = true;
      return v;
    }
    if (r.type == out_.types.relative || r.type == out_.types.irelative)
      return among(t.addresses, [&](uint64_t c) { return out_.same_word(c, static_cast<uint64_t>(r.addend)); },
                   (r.type == out_.types.relative ? "RELATIVE " : "IRELATIVE ") + hex(static_cast<uint64_t>(r.addend)));
    verdict v;
    v.found = "dynamic " + std::to_string(r.type) + " " + r.symbol;
    v.right_without_address = r.symbol == t.symbol && !r.symbol.empty();
    return v;
  }
  auto w = out_.word(p, size);
  if (!w) return unchecked("place outside the output's contents");
  const uint64_t mask = size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
  auto ok = [&](uint64_t c) { return ((pc_relative ? c - p : c) & mask) == *w; };
  verdict v = among(t.addresses, ok, hex(*w));
  // A PLT-routed reference to a function the loader binds (another module's, or one a shared library lets
  // others preempt): the entry bound to its name.
  if (v.agreeing.empty() && pc_relative && t.global && !t.weak_undefined && !t.symbol.empty()) {
    std::string bound;
    uint64_t to = p + static_cast<uint64_t>(sign_extend(*w, 8 * size)) - static_cast<uint64_t>(t.addend);
    branch_path(to & out_.word_mask, &bound);
    v.right_without_address = bound == t.symbol;
  }
  return v;
}

checker::verdict checker::branch(uint64_t p, const target& t, uint32_t insn, int64_t offset) {
  // A call to an undefined weak function becomes a NOP, or a branch to the next instruction.
  if (t.weak_undefined && (insn == NOP || offset == 4)) {
    verdict v;
    v.right_without_address = true;
    return v;
  }
  std::string bound;
  std::vector<uint64_t> path = branch_path(p + static_cast<uint64_t>(offset), &bound);
  verdict v = among(t.addresses, [&](uint64_t c) { return std::find(path.begin(), path.end(), c) != path.end(); },
                    "branch to " + hex(p + static_cast<uint64_t>(offset)));
  if (v.agreeing.empty() && !bound.empty() && bound == t.symbol) v.right_without_address = true;
  // A PLT-routed call keeps its addend: the entry of the symbol plus the addend.
  if (v.agreeing.empty() && !t.symbol.empty() && t.addresses.size() == 1) {
    const int64_t addend = static_cast<int64_t>(t.addresses[0]);  // the addend alone for an undefined symbol
    if (t.undefined) {
      uint64_t entry = p + static_cast<uint64_t>(offset) - static_cast<uint64_t>(addend);
      if (auto name = plt_binding(entry, nullptr); name && *name == t.symbol) v.right_without_address = true;
    }
  }
  return v;
}

checker::verdict checker::low12(uint64_t p, uint32_t insn, unsigned scale, const std::vector<uint64_t>& candidates,
                                const std::function<uint64_t(uint64_t)>& value_of) {
  // A load moved into an erratum veneer: the branch at the place leads to it.
  if (is_b(insn)) {
    auto moved = out_.insn(p + static_cast<uint64_t>(branch26(insn)));
    if (!moved) return unchecked("veneer outside the output");
    insn = *moved;
  }
  // A page and low-12 pair the linker relaxed to a NOP and an ADR of the target itself.
  if (scale == 0 && is_adr(insn)) {
    uint64_t to = p + static_cast<uint64_t>(adr_immediate(insn));
    return among(candidates, [&](uint64_t c) { return value_of(c) == to; }, "adr " + hex(to));
  }
  uint64_t field = 0;
  if (scale == 0 && is_add_immediate(insn)) field = imm12(insn);
  else if (scale != 0 && is_load_store_unsigned(insn)) field = uint64_t{imm12(insn)} * scale;
  else return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
  return among(candidates, [&](uint64_t c) { return (value_of(c) & 0xfff) == field; }, "lo12 " + hex(field));
}

checker::verdict checker::move_wide(uint32_t insn, unsigned group, bool check_sign,
                                    const std::vector<uint64_t>& candidates,
                                    const std::function<int64_t(uint64_t)>& value_of) {
  if (!is_move_wide(insn)) return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
  return among(
      candidates,
      [&](uint64_t c) {
        int64_t x = value_of(c);
        if (check_sign && x < 0) return move_opc(insn) == 0 && imm16(insn) == ((~static_cast<uint64_t>(x) >> (16 * group)) & 0xffff);
        if (check_sign && move_opc(insn) == 0) return false;
        return imm16(insn) == ((static_cast<uint64_t>(x) >> (16 * group)) & 0xffff);
      },
      "imm16 " + hex(imm16(insn)));
}

checker::verdict checker::page_of(uint64_t p, uint32_t insn, const std::vector<uint64_t>& candidates) {
  if (is_adrp(insn)) {
    uint64_t to = page(p) + static_cast<uint64_t>(adr_immediate(insn)) * 4096;
    return among(candidates, [&](uint64_t c) { return page(c) == to; }, "page " + hex(to));
  }
  // A relaxed pair: a NOP here, and an ADR of the target after it.
  if (insn == NOP) {
    auto next = out_.insn(p + 4);
    if (next && is_adr(*next)) {
      uint64_t to = p + 4 + static_cast<uint64_t>(adr_immediate(*next));
      return among(candidates, [&](uint64_t c) { return c == to; }, "nop, then adr " + hex(to));
    }
  }
  // An erratum fix may make the ADRP an ADR of the same page.
  if (is_adr(insn)) {
    uint64_t to = p + static_cast<uint64_t>(adr_immediate(insn));
    return among(candidates, [&](uint64_t c) { return page(c) == to; }, "adr " + hex(to));
  }
  return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
}

// ---------------------------------------------------------------------------------------------------------------
// Xtensa instruction fields, from the published encodings of the core's 24-bit and 16-bit formats

constexpr uint32_t XTENSA_OR_A1 = 0x201110;  // or a1, a1, a1: what a simplified long call's load became
constexpr uint32_t XR_GLOB_DAT = 3, XR_JMP_SLOT = 4, XR_RELATIVE = 5, XR_TLSDESC_FN = 50, XR_TLSDESC_ARG = 51,
                   XR_TLS_TPOFF = 53;

// What a PC-relative operand of an Xtensa instruction reaches.
struct xtensa_reach {
  enum kind_t { NONE, CALL, JUMP, BRANCH, LOOP, LOAD } kind = NONE;
  uint64_t target = 0;
};

xtensa_reach xtensa_reach_of(uint32_t insn, unsigned length, uint64_t p) {
  auto sext = [](uint64_t v, unsigned bits) { return static_cast<uint64_t>(sign_extend(v, bits)); };
  const unsigned op0 = insn & 0xf, n = (insn >> 4) & 3, m = (insn >> 6) & 3, r = (insn >> 12) & 0xf;
  if (length == 2) {
    // beqz.n, bnez.n: op0 1100, t = 1 z imm6[5:4], r = imm6[3:0]; the target is 4 bytes on plus imm6.
    const unsigned t = (insn >> 4) & 0xf;
    if (op0 == 0xc && (t & 8) != 0) return {xtensa_reach::BRANCH, p + 4 + (((t & 3) << 4) | r)};
    return {};
  }
  switch (op0) {
    case 1: {  // l32r: the word at ((p + 3) & ~3) less 4 (0x10000 - imm16) bytes
      const uint64_t imm16 = (insn >> 8) & 0xffff;
      return {xtensa_reach::LOAD, ((p + 3) & ~uint64_t{3}) + ((imm16 | ~uint64_t{0xffff}) << 2)};
    }
    case 5:  // call0 .. call12: 18-bit word offset from the next word
      return {xtensa_reach::CALL, (p & ~uint64_t{3}) + 4 + (sext(insn >> 6, 18) << 2)};
    case 6:
      if (n == 0) return {xtensa_reach::JUMP, p + 4 + sext(insn >> 6, 18)};       // j
      if (n == 1) return {xtensa_reach::BRANCH, p + 4 + sext(insn >> 12, 12)};    // beqz, bnez, bltz, bgez
      if (n == 2) return {xtensa_reach::BRANCH, p + 4 + sext(insn >> 16, 8)};     // beqi, bnei, blti, bgei
      if (m == 1 && r >= 8 && r <= 10) return {xtensa_reach::LOOP, p + 4 + ((insn >> 16) & 0xff)};  // loops
      if (m == 1 && r <= 1) return {xtensa_reach::BRANCH, p + 4 + sext(insn >> 16, 8)};  // bf, bt
      if (m >= 2) return {xtensa_reach::BRANCH, p + 4 + sext(insn >> 16, 8)};     // bltui, bgeui
      return {};
    case 7: return {xtensa_reach::BRANCH, p + 4 + sext(insn >> 16, 8)};  // beq, bne, blt, bbc, ball, ...
    default: return {};
  }
}

checker::verdict checker::xtensa_call_at(uint64_t p, const target& t) const {
  unsigned length = 0;
  auto insn = out_.xtensa_insn(p, &length);
  if (!insn) return unchecked("place outside the output's contents");
  xtensa_reach reach = xtensa_reach_of(*insn, length, p);
  if (reach.kind != xtensa_reach::CALL) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(*insn));
  return among(t.addresses, [&](uint64_t c) { return c == reach.target; }, "call to " + hex(reach.target));
}

checker::verdict checker::xtensa_literal_holds(uint64_t p, const std::vector<uint64_t>& values,
                                               const std::string& symbol) const {
  unsigned length = 0;
  auto insn = out_.xtensa_insn(p, &length);
  if (!insn) return unchecked("place outside the output's contents");
  verdict v;
  // The load of a long call the linker simplified: it needs no literal.
  if (*insn == XTENSA_OR_A1) {
    v.right_without_address = true;
    return v;
  }
  xtensa_reach reach = xtensa_reach_of(*insn, length, p);
  if (reach.kind != xtensa_reach::LOAD) return unchecked("literal load the linker rewrote");
  auto w = out_.word(reach.target, 4);
  v.found = "literal at " + hex(reach.target);
  if (auto d = out_.dynamic_relocs.find(reach.target); d != out_.dynamic_relocs.end() && !symbol.empty()) {
    v.right_without_address =
        (d->second.type == XR_GLOB_DAT || d->second.type == XR_JMP_SLOT) && d->second.symbol == symbol;
    return v;
  }
  v.right_without_address = w && std::find(values.begin(), values.end(), *w) != values.end();
  if (!v.right_without_address) v.unchecked = w ? "" : "literal outside the output's contents";
  if (!v.right_without_address && v.unchecked.empty()) v.found += " holding " + hex(*w);
  return v;
}

checker::verdict checker::xtensa_data(uint64_t p, unsigned size, const target& t, bool pc_relative) {
  // A relative relocation leaves the address in the word; the others bind the word to a name.
  if (auto d = out_.dynamic_relocs.find(p); d != out_.dynamic_relocs.end() && !pc_relative) {
    const dynamic_reloc& r = d->second;
    if (r.type != XR_RELATIVE) {
      verdict v;
      v.found = "dynamic " + std::to_string(r.type) + " " + r.symbol;
      v.right_without_address = (r.type == XR_GLOB_DAT || r.type == XR_JMP_SLOT) && !r.symbol.empty() && r.symbol == t.symbol;
      return v;
    }
  }
  auto w = out_.word(p, size);
  if (!w) return unchecked("place outside the output's contents");
  const uint64_t mask = size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
  return among(t.addresses, [&](uint64_t c) { return ((pc_relative ? c - p : c) & mask) == *w; }, hex(*w));
}

// A TLS word: the offset from the thread pointer, or a dynamic relocation that gives it.
checker::verdict checker::xtensa_tls_word(uint64_t p, const target& t) {
  if (auto d = out_.dynamic_relocs.find(p); d != out_.dynamic_relocs.end()) {
    const dynamic_reloc& r = d->second;
    verdict v;
    v.found = "dynamic " + std::to_string(r.type) + " " + r.symbol;
    const bool named = !r.symbol.empty() && r.symbol == t.symbol;
    const bool local = r.symbol.empty() && std::any_of(t.addresses.begin(), t.addresses.end(), [&](uint64_t c) {
      return c - out_.f.tls_address == static_cast<uint64_t>(r.addend);
    });
    v.right_without_address =
        (r.type == XR_TLS_TPOFF || r.type == XR_TLSDESC_ARG || r.type == XR_TLSDESC_FN) && (named || local);
    return v;
  }
  auto w = out_.word(p, 4);
  if (!w) return unchecked("place outside the output's contents");
  if (t.tp_offsets.empty()) return unchecked(t.undefined ? "TLS symbol of another module" : "no TLS segment");
  return among(t.tp_offsets, [&](uint64_t c) { return (c & 0xffffffff) == *w; }, hex(*w));
}

checker::verdict checker::xtensa_field(uint32_t type, uint64_t p, const target& t) {
  switch (type) {
    case 1: case 6: return xtensa_data(p, 4, t, false);  // R_XTENSA_32, R_XTENSA_PLT
    case 14: return xtensa_data(p, 4, t, true);          // R_XTENSA_32_PCREL
    case 50:                                              // TLSDESC_FN: nothing in an executable
      if (out_.dynamic_relocs.count(p) == 0) {
        verdict v;
        v.right_without_address = true;
        return v;
      }
      return xtensa_tls_word(p, t);
    case 51: case 53: return xtensa_tls_word(p, t);       // TLSDESC_ARG, TLS_TPOFF
    case 52: {                                            // TLS_DTPOFF: from the TLS block, or from the thread pointer
      auto w = out_.word(p, 4);
      if (!w) return unchecked("place outside the output's contents");
      std::vector<uint64_t> values = t.tp_offsets;
      for (uint64_t a : t.addresses) values.push_back(a - out_.f.tls_address);
      return among(values, [&](uint64_t c) { return (c & 0xffffffff) == *w; }, hex(*w));
    }
    case 54: case 55: case 56: {  // TLS_FUNC, TLS_ARG, TLS_CALL: markers of a sequence the linker may rewrite
      verdict v;
      v.right_without_address = true;
      return v;
    }
    default: break;
  }
  unsigned length = 0;
  auto insn = out_.xtensa_insn(p, &length);
  const bool operand = (type >= 8 && type <= 10) || (type >= 20 && type <= 34);
  if (type == 11 || type == 12) {  // ASM_EXPAND, ASM_SIMPLIFY
    if (!insn) return unchecked("place outside the output's contents");
    // Converted in place: the load is a no-op and the direct call follows it.
    if (*insn == XTENSA_OR_A1) return xtensa_call_at(p + 3, t);
    verdict v;
    v.right_without_address = xtensa_reach_of(*insn, length, p).kind == xtensa_reach::LOAD;  // left expanded
    v.found = "instruction " + hex(*insn);
    return v;
  }
  if (!operand) return unchecked("relocation type " + std::to_string(type));
  if (!insn) return unchecked("instruction the checker does not decode");
  if (*insn == XTENSA_OR_A1) {
    // The load of a long call the linker simplified: the call after it is checked with the call's relocation.
    verdict v;
    v.right_without_address = true;
    return v;
  }
  xtensa_reach reach = xtensa_reach_of(*insn, length, p);
  if (reach.kind == xtensa_reach::NONE) return unchecked("instruction the checker does not decode");
  return among(t.addresses, [&](uint64_t c) { return c == reach.target; }, "operand reaching " + hex(reach.target));
}

checker::verdict checker::field(uint32_t type, uint64_t p, const target& t) {
  if (out_.f.machine == EM_XTENSA) return xtensa_field(type, p, t);
  if (out_.f.machine == EM_ARM) return arm_field(type, p, t);
  if (out_.f.machine == EM_RISCV) return riscv_field(type, p, t);
  if (out_.f.machine == EM_AVR) return avr_field(type, p, t);
  if (out_.f.machine == EM_X86_64) return x86_64_field(type, p, t);
  if (out_.f.machine == EM_386) return i386_field(type, p, t);
  auto insn_or = out_.insn(p);
  const uint32_t insn = insn_or.value_or(0);
  auto needs_insn = [&]() { return !insn_or.has_value(); };
  auto direct = [](uint64_t c) { return c; };
  auto relative = [p](uint64_t c) { return static_cast<int64_t>(c - p); };
  auto absolute = [](uint64_t c) { return static_cast<int64_t>(c); };
  switch (type) {
    case 257: return data(p, 8, t, false);  // ABS64
    case 258: return data(p, 4, t, false);  // ABS32
    case 259: return data(p, 2, t, false);  // ABS16
    case 260: return data(p, 8, t, true);    // PREL64
    case 261: return data(p, 4, t, true);    // PREL32
    case 262: return data(p, 2, t, true);    // PREL16
    case 314: return data(p, 4, t, true);    // PLT32
    default: break;
  }
  if (needs_insn()) return unchecked("place outside the output's contents");
  switch (type) {
    // MOVW_UABS_G0 .. G3 (with the _NC forms) and MOVW_SABS_G0 .. G2
    case 263: case 264: return move_wide(insn, 0, false, t.addresses, absolute);
    case 265: case 266: return move_wide(insn, 1, false, t.addresses, absolute);
    case 267: case 268: return move_wide(insn, 2, false, t.addresses, absolute);
    case 269: return move_wide(insn, 3, false, t.addresses, absolute);
    case 270: return move_wide(insn, 0, true, t.addresses, absolute);
    case 271: return move_wide(insn, 1, true, t.addresses, absolute);
    case 272: return move_wide(insn, 2, true, t.addresses, absolute);
    // MOVW_PREL_G0 .. G3
    case 287: return move_wide(insn, 0, true, t.addresses, relative);
    case 288: return move_wide(insn, 0, false, t.addresses, relative);
    case 289: return move_wide(insn, 1, true, t.addresses, relative);
    case 290: return move_wide(insn, 1, false, t.addresses, relative);
    case 291: return move_wide(insn, 2, true, t.addresses, relative);
    case 292: return move_wide(insn, 2, false, t.addresses, relative);
    case 293: return move_wide(insn, 3, false, t.addresses, relative);
    case 273:  // LD_PREL_LO19
      if (!is_load_literal(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return among(t.addresses, [&](uint64_t c) { return c == p + static_cast<uint64_t>(branch19(insn)); }, "literal");
    case 274:  // ADR_PREL_LO21
      if (!is_adr(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return among(t.addresses, [&](uint64_t c) { return c == p + static_cast<uint64_t>(adr_immediate(insn)); },
                   "adr " + hex(p + static_cast<uint64_t>(adr_immediate(insn))));
    case 275: case 276: return page_of(p, insn, t.addresses);  // ADR_PREL_PG_HI21 (_NC)
    case 277: return low12(p, insn, 0, t.addresses, direct);   // ADD_ABS_LO12_NC
    case 278: return low12(p, insn, 1, t.addresses, direct);   // LDST8_ABS_LO12_NC
    case 284: return low12(p, insn, 2, t.addresses, direct);   // LDST16
    case 285: return low12(p, insn, 4, t.addresses, direct);   // LDST32
    case 286: return low12(p, insn, 8, t.addresses, direct);   // LDST64
    case 299: return low12(p, insn, 16, t.addresses, direct);  // LDST128
    case 279:  // TSTBR14
      if (!is_tbz(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return branch(p, t, insn, branch14(insn));
    case 280:  // CONDBR19
      if (!is_condbr(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return branch(p, t, insn, branch19(insn));
    case 282: case 283:  // JUMP26, CALL26
      if (insn == NOP) return branch(p, t, insn, 0);
      if (!is_b(insn) && !is_bl(insn)) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return branch(p, t, insn, branch26(insn));
    default: break;
  }
  // The GOT forms: the instruction addresses a slot that holds the target.
  auto slot_candidates = [&](bool tls) { return got_slots_for(t, tls); };
  switch (type) {
    case 309: {  // GOT_LD_PREL19
      if (!is_load_literal(insn)) return among({}, [](uint64_t) { return false; }, "instruction " + hex(insn));
      return among(slot_candidates(false), [&](uint64_t s) { return s == p + static_cast<uint64_t>(branch19(insn)); },
                   "literal");
    }
    case 311: {  // ADR_GOT_PAGE: the slot's page, or the target's own once the linker relaxed the GOT load
      verdict v = page_of(p, insn, slot_candidates(false));
      if (v.agreeing.empty()) {
        verdict relaxed = page_of(p, insn, t.addresses);
        if (!relaxed.agreeing.empty()) return relaxed;
      }
      return v;
    }
    case 312:  // LD64_GOT_LO12_NC: the slot's load, or an ADD (or ADR) of the target once relaxed
      if (is_load_store_unsigned(insn)) return low12(p, insn, 8, slot_candidates(false), direct);
      return low12(p, insn, 0, t.addresses, direct);
    default: break;
  }
  // TLS. Local exec: fields of the offset from the thread pointer.
  if (t.tls || (type >= 512 && type <= 573)) {
    // Another module's TLS symbol is reached through a GOT slot its name binds; any other form needs the offset.
    const bool bound_by_name = t.undefined && (type == 541 || type == 542 || (type >= 562 && type <= 564));
    if (t.tp_offsets.empty() && !bound_by_name)
      return unchecked(t.undefined ? "TLS symbol of another module" : "no TLS segment");
  }
  const std::vector<uint64_t>& tp = t.tp_offsets;
  auto tp_value = [](uint64_t c) { return static_cast<int64_t>(c); };
  auto add_hi12 = [&](const std::vector<uint64_t>& candidates) {
    if (!is_add_immediate(insn) || !add_shifted(insn)) return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
    return among(candidates, [&](uint64_t c) { return ((c >> 12) & 0xfff) == imm12(insn); }, "hi12 " + hex(imm12(insn)));
  };
  // A relaxed sequence loads the offset with MOVZ (bits 16-31) and MOVK (bits 0-15).
  auto relaxed_g1 = [&](const verdict& unrelaxed) {
    if (is_move_wide(insn) && move_opc(insn) == 2 && move_hw(insn) == 1)
      return among(tp, [&](uint64_t c) { return c < (uint64_t{1} << 32) && imm16(insn) == ((c >> 16) & 0xffff); },
                   "movz " + hex(imm16(insn)));
    return unrelaxed;
  };
  auto relaxed_g0 = [&](const verdict& unrelaxed) {
    if (is_move_wide(insn) && move_opc(insn) == 3 && move_hw(insn) == 0)
      return among(tp, [&](uint64_t c) { return imm16(insn) == (c & 0xffff); }, "movk " + hex(imm16(insn)));
    return unrelaxed;
  };
  auto tp_slots = [&]() { return got_slots_for(t, true); };
  switch (type) {
    case 544: return move_wide(insn, 2, true, tp, tp_value);   // TLSLE_MOVW_TPREL_G2
    case 545: return move_wide(insn, 1, true, tp, tp_value);   // G1
    case 546: return move_wide(insn, 1, false, tp, tp_value);  // G1_NC
    case 547: return move_wide(insn, 0, true, tp, tp_value);   // G0
    case 548: return move_wide(insn, 0, false, tp, tp_value);  // G0_NC
    case 549: return add_hi12(tp);                             // TLSLE_ADD_TPREL_HI12
    case 550: case 551: return low12(p, insn, 0, tp, direct);  // TLSLE_ADD_TPREL_LO12 (_NC)
    case 552: case 553: return low12(p, insn, 1, tp, direct);  // TLSLE_LDST8_TPREL_LO12 (_NC)
    case 554: case 555: return low12(p, insn, 2, tp, direct);
    case 556: case 557: return low12(p, insn, 4, tp, direct);
    case 558: case 559: return low12(p, insn, 8, tp, direct);
    case 570: case 571: return low12(p, insn, 16, tp, direct);
    // Initial exec: a GOT slot holding the offset, or the local-exec form it relaxed to.
    case 541: return relaxed_g1(page_of(p, insn, tp_slots()));          // TLSIE_ADR_GOTTPREL_PAGE21
    case 542: return relaxed_g0(low12(p, insn, 8, tp_slots(), direct));  // TLSIE_LD64_GOTTPREL_LO12_NC
    // Descriptors: relaxed in an executable to local exec (MOVZ, MOVK, NOP, NOP) or initial exec (ADRP, LDR, NOP,
    // NOP); a descriptor slot pair bound by a TLSDESC relocation otherwise.
    case 562: {  // TLSDESC_ADR_PAGE21
      if (is_adrp(insn)) {
        verdict ie = page_of(p, insn, tp_slots());
        if (!ie.agreeing.empty()) return ie;
        return page_of(p, insn, descriptor_slots(t));
      }
      return relaxed_g1(among(tp, [](uint64_t) { return false; }, "instruction " + hex(insn)));
    }
    case 563: {  // TLSDESC_LD64_LO12
      if (is_load_store_unsigned(insn)) {
        verdict ie = low12(p, insn, 8, tp_slots(), direct);
        if (!ie.agreeing.empty()) return ie;
        return low12(p, insn, 8, descriptor_slots(t), direct);
      }
      return relaxed_g0(among(tp, [](uint64_t) { return false; }, "instruction " + hex(insn)));
    }
    case 564:  // TLSDESC_ADD_LO12
      if (insn == NOP) {
        verdict v;
        v.right_without_address = true;
        return v;
      }
      return low12(p, insn, 0, descriptor_slots(t), direct);
    case 567: case 568: case 569: {  // TLSDESC_LDR, TLSDESC_ADD, TLSDESC_CALL: markers of the sequence
      verdict v;
      v.right_without_address = true;
      return v;
    }
    default: break;
  }
  return unchecked("relocation type " + std::to_string(type));
}

// ---------------------------------------------------------------------------------------------------------------
// ARM and Thumb fields

namespace {
constexpr uint64_t LOW32 = 0xffffffff;
uint64_t low32(uint64_t v) { return v & LOW32; }
}  // namespace

// A branch: where it goes and in which state, against the target S + A less the place, and the state the target
// is in when the symbol says (a function's address has bit 0 set in Thumb code).
checker::verdict checker::arm_branch(uint32_t type, uint64_t p, const target& t) {
  using namespace armr;
  const bool from_thumb = is_thumb32(type);
  auto bits = from_thumb ? out_.thumb32(p) : out_.code(p, 4);
  if (!bits) return unchecked("place outside the output's contents");
  const uint32_t i = *bits;
  // A call to an undefined weak function does nothing: a NOP, or a branch to the next instruction.
  if (t.weak_undefined) {
    const bool nop = from_thumb ? (i == 0xf3af8000 || i == 0xe000bf00 || (is_thumb_bl(i) && thumb_branch_offset(i) == 0) ||
                                   (type == armr::THM_JUMP19 && is_thumb_b_cond_wide(i) && thumb_cond_branch_offset(i) == 0))
                                : ((i & 0x0fffffff) == 0x0320f000 || i == 0xe1a00000 ||
                                   (is_arm_branch(i) && arm_branch_offset(i) == -4));
    if (nop) {
      verdict v;
      v.right_without_address = true;
      return v;
    }
  }
  int64_t offset = 0;
  bool to_thumb = from_thumb;
  bool aligned = false;  // a BLX from Thumb counts from the place rounded down to a word
  if (!from_thumb && is_arm_branch(i)) {
    offset = arm_branch_offset(i);
    to_thumb = is_blx_immediate(i);
    // Only BL may become BLX.
    if (to_thumb && type != CALL && type != XPC25) return among(t.addresses, [](uint64_t) { return false; }, "blx " + hex(i));
  } else if (from_thumb && (is_thumb_bl(i) || is_thumb_blx(i) || is_thumb_b_wide(i))) {
    offset = thumb_branch_offset(i);
    to_thumb = !is_thumb_blx(i);
    aligned = !to_thumb;
    if (!to_thumb && type != THM_CALL && type != THM_XPC22) return among(t.addresses, [](uint64_t) { return false; }, "blx " + hex(i));
  } else if (type == THM_JUMP19 && is_thumb_b_cond_wide(i)) {
    offset = thumb_cond_branch_offset(i);
  } else {
    return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(i));
  }
  const uint64_t from = aligned ? p & ~uint64_t{3} : p;
  const std::string found = "branch by " + std::to_string(offset) + (to_thumb ? " to Thumb" : " to ARM");
  // A branch that cannot reach its target, or cannot change state itself, goes through a stub.
  // The target S + A holds the PC's bias in A (the place plus 8 in ARM code, plus 4 in Thumb code).
  const uint64_t bias = from_thumb ? 4 : 8;
  const uint64_t landing = low32(from + static_cast<uint64_t>(offset) + bias);
  const std::vector<uint64_t> path = arm_stub_path(landing, to_thumb);
  verdict v = among(
      t.addresses,
      [&](uint64_t c) {
        for (uint64_t hop : path)
          if ((hop & ~uint64_t{1}) == low32((c & ~uint64_t{1}) + bias) && (!t.function || ((c ^ hop) & 1) == 0))
            return true;
        if (t.function && ((c & 1) != 0) != to_thumb) return false;
        // S + A - P, without the Thumb bit; a BLX from Thumb reaches the word the target is in.
        uint64_t want = low32((c & ~uint64_t{1}) - from);
        if (aligned) want &= ~uint64_t{3};
        return want == low32(static_cast<uint64_t>(offset));
      },
      found);
  // A call of a symbol the loader binds goes to the PLT entry whose slot a JUMP_SLOT relocation names it in (after
  // a stub on the way, if any).
  if (v.agreeing.empty() && !t.symbol.empty()) {
    uint64_t resolver = 0;
    auto bound = arm_plt_binding(landing, to_thumb, &resolver);
    for (size_t k = 0; !bound && k < path.size(); ++k)
      bound = arm_plt_binding(path[k] & ~uint64_t{1}, (path[k] & 1) != 0, &resolver);
    // An indirect function's entry: its slot holds what the resolver (the symbol's own address) answers.
    if (bound && ((t.global && *bound == t.symbol) ||
                  (bound->empty() && std::any_of(t.addresses.begin(), t.addresses.end(), [&](uint64_t c) {
                     return low32((c & ~uint64_t{1}) + bias) == (resolver & ~uint64_t{1} & 0xffffffff);
                   }))))
      v.right_without_address = true;
  }
  return v;
}

// The symbol an ARM, long ARM or Thumb-2 PLT entry (with its Thumb stub, BX pc; B .-2, in front) is bound to: the
// name of the JUMP_SLOT relocation of the slot it loads the PC from.
std::optional<std::string> checker::arm_plt_binding(uint64_t at, bool thumb, uint64_t* resolver) const {
  using namespace armr;
  auto h0 = out_.code(at, 2), h1 = out_.code(at + 2, 2);
  if (thumb && h0 && h1 && *h0 == 0x4778 && *h1 == 0xe7fd) {
    at += 4;
    thumb = false;
  }
  std::optional<uint64_t> slot;
  if (thumb) {
    auto w0 = out_.thumb32(at), w1 = out_.thumb32(at + 4);
    auto h4 = out_.code(at + 8, 2);
    if (w0 && w1 && h4 && is_thumb_movw(*w0) && ((*w0 >> 8) & 0xf) == 12 && is_thumb_movt(*w1) &&
        ((*w1 >> 8) & 0xf) == 12 && *h4 == 0x44fc)
      slot = low32((thumb_imm16(*w1) << 16 | thumb_imm16(*w0)) + at + 12);
    else if (w0 && w1 && *w0 == 0xf8dfc00c && *w1 == 0xeb0c0c09) {
      auto w = out_.word(at + 16, 4);  // the FDPIC Thumb entry
      std::optional<uint64_t> base = out_.got_base();
      if (w && base) slot = low32(*w + *base);
    }
  } else {
    auto i0 = out_.code(at, 4), i1 = out_.code(at + 4, 4), i2 = out_.code(at + 8, 4), i3 = out_.code(at + 12, 4);
    if (i0 && i1 && i2 && (*i0 & 0xffffff00) == 0xe28fc600 && (*i1 & 0xffffff00) == 0xe28cca00 &&
        (*i2 & 0xfffff000) == 0xe5bcf000)
      slot = low32(at + 8 + ((*i0 & 0xff) << 20) + ((*i1 & 0xff) << 12) + (*i2 & 0xfff));
    else if (i0 && i1 && i2 && i3 && (*i0 & 0xfffffff0) == 0xe28fc200 && (*i1 & 0xffffff00) == 0xe28cc600 &&
             (*i2 & 0xffffff00) == 0xe28cca00 && (*i3 & 0xfffff000) == 0xe5bcf000)
      slot = low32(at + 8 + (uint64_t{*i0 & 0xf} << 28) + ((*i1 & 0xff) << 20) + ((*i2 & 0xff) << 12) + (*i3 & 0xfff));
    else if (i0 && i1 && *i0 == 0xe59fc000 && (*i1 == 0xe59cf000 || *i1 == 0xe79cf009)) {
      // VxWorks: LDR ip, [pc]; LDR pc, [ip] with the slot's address, or LDR pc, [ip, r9] with its offset in
      // ".got.plt" (r9 holds the module's GOT).
      auto w = out_.word(at + 8, 4);
      std::optional<uint64_t> base = *i1 == 0xe59cf000 ? std::optional<uint64_t>(0) : std::nullopt;
      for (const elf_section& sec : out_.f.sections)
        if (!base && sec.name == ".got.plt") base = sec.address;
      if (w && base) slot = low32(*w + *base);
    } else if (i0 && i1 && *i0 == 0xe59fc008 && *i1 == 0xe08cc009) {
      // FDPIC: LDR r12, [pc, #8]; ADD r12, r12, r9, the function descriptor's offset from the GOT (r9).
      auto w = out_.word(at + 16, 4);
      std::optional<uint64_t> base = out_.got_base();
      if (w && base) slot = low32(*w + *base);
    } else if (i0 && i1 && i2 && is_arm_movw(*i0) && ((*i0 >> 12) & 0xf) == 12 && is_arm_movt(*i1) &&
               ((*i1 >> 12) & 0xf) == 12 && *i2 == 0xe08cc00f) {
      // NaCl: MOVW ip; MOVT ip; ADD ip, ip, pc, then a branch to the common tail that loads the slot.
      slot = low32((uint64_t{arm_imm16(*i1)} << 16 | arm_imm16(*i0)) + at + 16);
    }
  }
  if (!slot) return std::nullopt;
  // An FDPIC slot is a function descriptor that R_ARM_FUNCDESC_VALUE (164) fills.
  auto d = out_.dynamic_relocs.find(*slot);
  if (d != out_.dynamic_relocs.end() && d->second.type == out_.types.irelative && resolver != nullptr) {
    *resolver = static_cast<uint64_t>(d->second.addend);
    return std::string();
  }
  if (d == out_.dynamic_relocs.end() || (d->second.type != out_.types.jump_slot && d->second.type != 164))
    return std::nullopt;
  return d->second.symbol;
}

std::vector<uint64_t> checker::arm_stub_path(uint64_t at, bool thumb) const {
  using namespace armr;
  std::vector<uint64_t> path;
  auto literal = [&](uint64_t address) { return out_.word(address, 4); };
  for (int hop = 0; hop < 4; ++hop) {
    std::optional<uint64_t> next;
    if (thumb) {
      auto h0 = out_.code(at, 2), h1 = out_.code(at + 2, 2), h2 = out_.code(at + 4, 2);
      if (!h0 || !h1) break;
      const uint32_t w0 = *h0 << 16 | *h1;
      auto w1 = out_.thumb32(at + 4);
      if (*h0 == 0x4778 && *h1 == 0xe7fd) {  // BX pc; B .-2: on in ARM state after them
        at += 4;
        thumb = false;
        continue;
      }
      if ((*h0 & 0xf000) == 0xd000 && (*h0 & 0x0e00) != 0x0e00) {
        // B<cond> of a Cortex-A8 erratum veneer: its taken path (the branch the veneer stands for) after it.
        at = low32(at + 4 + static_cast<uint64_t>(sign_extend(*h0 & 0xff, 8) * 2));
        continue;
      }
      if (w0 == 0xe97fe97f) {  // SG, then the branch to the secure function
        at += 4;
        continue;
      }
      if (w0 == 0xf85ff000) {  // LDR.W pc, [pc, #-0]
        next = literal((at + 4) & ~uint64_t{3});
      } else if (*h0 == 0xb401 && *h1 == 0x4802 && h2 && (*h2 == 0x4684 || *h2 == 0x46fc)) {
        // PUSH {r0}; LDR r0, [pc, #8]; MOV ip, r0 (or MOV ip, pc; ADD ip, r0); POP {r0}; BX ip
        auto w = literal(at + 12);
        if (w) next = *h2 == 0x4684 ? *w : low32(at + 8 + *w);
      } else if (is_thumb_movw(w0) && ((w0 >> 8) & 0xf) == 12 && w1 && is_thumb_movt(*w1) && ((*w1 >> 8) & 0xf) == 12) {
        const uint64_t v = thumb_imm16(*w1) << 16 | thumb_imm16(w0);
        auto h4 = out_.code(at + 8, 2);
        next = h4 && *h4 == 0x44fc ? low32(v + at + 12) : v;  // ADD ip, pc: a position-independent thunk
      } else if (is_thumb_b_wide(w0)) {
        next = low32(at + 4 + static_cast<uint64_t>(thumb_branch_offset(w0))) | 1;
      }
    } else {
      auto i0 = out_.code(at, 4), i1 = out_.code(at + 4, 4), i2 = out_.code(at + 8, 4);
      if (!i0) break;
      if (*i0 == 0xe51ff004) {  // LDR pc, [pc, #-4]
        next = literal(at + 4);
      } else if (*i0 == 0xe59fc000 && i1 && *i1 == 0xe12fff1c) {  // LDR ip, [pc]; BX ip
        next = literal(at + 8);
      } else if ((*i0 == 0xe59fc000 || *i0 == 0xe59f1000) && i1 &&
                 (*i1 == 0xe08ff00c || *i1 == 0xe08cf00f || *i1 == 0xe08ff001 || *i1 == 0xe081f00f)) {
        auto w = literal(at + 8);  // ADD pc, pc, ip: the literal counts from the ADD plus 8
        if (w) next = low32(at + 12 + *w);
      } else if (*i0 == 0xe59fc004 && i1 && (*i1 == 0xe08fc00c || *i1 == 0xe08cc00f) && i2 && *i2 == 0xe12fff1c) {
        // LDR ip, [pc, #4]; ADD ip, pc, ip (a stub) or ADD ip, ip, pc (ARM-to-Thumb glue); BX ip
        auto w = literal(at + 12);
        if (w) next = low32(at + 12 + *w);
      } else if (is_arm_movw(*i0) && ((*i0 >> 12) & 0xf) == 12 && i1 && is_arm_movt(*i1) && ((*i1 >> 12) & 0xf) == 12) {
        const uint64_t v = uint64_t{arm_imm16(*i1)} << 16 | arm_imm16(*i0);
        next = i2 && *i2 == 0xe08cc00f ? low32(v + at + 16) : v;  // ADD ip, ip, pc: a position-independent thunk
      } else if (is_arm_branch(*i0) && (*i0 >> 28) == 0xe && ((*i0 >> 24) & 1) == 0) {  // B
        next = low32(at + 8 + static_cast<uint64_t>(arm_branch_offset(*i0)));
      }
    }
    if (!next) break;
    path.push_back(*next);
    at = *next & ~uint64_t{1};
    thumb = (*next & 1) != 0;
  }
  return path;
}

// The short Thumb branches: B, B<cond> and CBZ/CBNZ, within their fields.
checker::verdict checker::thumb_short_branch(uint32_t type, uint64_t p, const target& t) {
  using namespace armr;
  auto bits = out_.code(p, 2);
  if (!bits) return unchecked("place outside the output's contents");
  const uint32_t i = *bits;
  const bool right_kind = type == THM_JUMP11 ? (i & 0xf800) == 0xe000
                          : type == THM_JUMP8 ? (i & 0xf000) == 0xd000 && (i & 0x0e00) != 0x0e00
                                              : (i & 0xf500) == 0xb100;
  if (!right_kind) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(i));
  const int64_t offset = *field_value(type, i);
  const uint64_t mask = type == THM_JUMP11 ? 0xffe : type == THM_JUMP8 ? 0x1fe : 0x7e;
  return among(t.addresses, [&](uint64_t c) { return (((c & ~uint64_t{1}) - p) & mask) == (static_cast<uint64_t>(offset) & mask); },
               "branch by " + std::to_string(offset));
}

// An ARM group relocation: the instruction holds group n of X = S + A - P (an ALU group) or what remains of X
// after n groups (a load's offset), with X's sign in its opcode or up bit.
checker::verdict checker::arm_group(uint32_t type, uint64_t p, const target& t) {
  using namespace armr;
  auto bits = out_.code(p, 4);
  if (!bits) return unchecked("place outside the output's contents");
  const uint32_t i = *bits;
  const group_form g = *group_of(type);
  auto value = field_value(type, i);
  if (!value) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(i));
  return among(
      t.addresses,
      [&](uint64_t c) {
        const auto x = static_cast<int32_t>(static_cast<uint32_t>(c - p));
        const uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
        uint32_t rest = magnitude, want = 0;
        if (g.kind == group_kind::alu) {
          want = group_value(magnitude, g.n, &rest);
        } else {
          if (g.n > 0) group_value(magnitude, g.n - 1, &rest);
          want = rest;
        }
        const int64_t got = *value;
        // A zero field may carry either sign.
        return (got < 0 ? -got : got) == want && (want == 0 || (got < 0) == (x < 0));
      },
      "offset " + std::to_string(*value));
}

target checker::without_addend(const target& t) const {
  target s = t;
  for (auto* values : {&s.addresses, &s.tp_offsets, &s.dtp_offsets})
    for (uint64_t& a : *values) a = (a - static_cast<uint64_t>(t.addend)) & out_.word_mask;
  return s;
}

// The GOT slots for a target: its symbol's own (S, without the addend), holding S or, for TLS, S's offset.
std::vector<uint64_t> checker::arm_slots(const target& t, bool tls) const { return got_slots_for(without_addend(t), tls); }

checker::verdict checker::arm_field(uint32_t type, uint64_t p, const target& t) {
  using namespace armr;
  auto word = [&](uint64_t at) { return out_.word(at, 4); };
  // A word that must be slot + A - P for one of the slots.
  auto slot_relative = [&](const std::vector<uint64_t>& slots) {
    auto w = word(p);
    if (!w) return unchecked("place outside the output's contents");
    return among(slots, [&](uint64_t s) { return low32(s + static_cast<uint64_t>(t.addend) - p) == *w; }, hex(*w));
  };
  auto marker = [] {
    verdict v;
    v.right_without_address = true;
    return v;
  };
  switch (type) {
    case ABS32:
    case ABS32_NOI: return data(p, 4, t, false);
    case REL32:
    case REL32_NOI: return data(p, 4, t, true);
    case ABS16: return data(p, 2, t, false);
    case ABS8: return data(p, 1, t, false);
    // TARGET1 is ABS32 or REL32, TARGET2 one of those or GOT_PREL, as the platform has them.
    case TARGET1:
    case TARGET2: {
      verdict v = data(p, 4, t, false);
      if (!v.agreeing.empty() || v.right_without_address || !v.unchecked.empty()) return v;
      verdict relative = data(p, 4, t, true);
      if (!relative.agreeing.empty() || relative.right_without_address || type == TARGET1) return relative;
      return slot_relative(arm_slots(t, false));
    }
    case PREL31: {
      auto w = word(p);
      if (!w) return unchecked("place outside the output's contents");
      return among(t.addresses, [&](uint64_t c) { return ((c - p) & 0x7fffffff) == (*w & 0x7fffffff); }, hex(*w));
    }
    case ABS12: {
      auto i = out_.code(p, 4);
      if (!i) return unchecked("place outside the output's contents");
      return among(t.addresses, [&](uint64_t c) { return c == (*i & 0xfff); }, "imm12 " + hex(*i & 0xfff));
    }
    case PC24:
    case XPC25:
    case PLT32:
    case CALL:
    case JUMP24:
    case THM_CALL:
    case THM_XPC22:
    case THM_JUMP24:
    case THM_JUMP19: return arm_branch(type, p, t);
    case THM_JUMP11:
    case THM_JUMP8:
    case THM_JUMP6: return thumb_short_branch(type, p, t);
    case MOVW_ABS_NC:
    case MOVT_ABS:
    case MOVW_PREL_NC:
    case MOVT_PREL:
    case THM_MOVW_ABS_NC:
    case THM_MOVT_ABS:
    case THM_MOVW_PREL_NC:
    case THM_MOVT_PREL: {
      const bool thumb = type >= THM_MOVW_ABS_NC;
      const uint32_t form = thumb ? type - THM_MOVW_ABS_NC : type - MOVW_ABS_NC;  // MOVW, MOVT, MOVW, MOVT
      auto i = thumb ? out_.thumb32(p) : out_.code(p, 4);
      if (!i) return unchecked("place outside the output's contents");
      const bool top = (form & 1) != 0, relative = form >= 2;
      const bool kind = thumb ? (top ? is_thumb_movt(*i) : is_thumb_movw(*i)) : (top ? is_arm_movt(*i) : is_arm_movw(*i));
      if (!kind) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(*i));
      const uint32_t imm = thumb ? thumb_imm16(*i) : arm_imm16(*i);
      return among(t.addresses,
                   [&](uint64_t c) {
                     const uint64_t x = relative ? c - p : c;
                     return ((top ? x >> 16 : x) & 0xffff) == imm;
                   },
                   "imm16 " + hex(imm));
    }
    case THM_PC8: {
      auto i = out_.code(p, 2);
      if (!i) return unchecked("place outside the output's contents");
      if ((*i & 0xf800) != 0x4800 && (*i & 0xf800) != 0xa000)
        return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(*i));
      const uint64_t field = (*i & 0xff) << 2;
      return among(t.addresses, [&](uint64_t c) { return ((c - (p & ~uint64_t{3})) & 0x3fc) == field; },
                   "offset " + hex(field));
    }
    case THM_PC12:
    case THM_ALU_PREL_11_0: {
      auto i = out_.thumb32(p);
      if (!i) return unchecked("place outside the output's contents");
      const bool kind = type == THM_PC12 ? is_thumb_literal_load(*i) : is_thumb_adr_wide(*i);
      if (!kind) return among(t.addresses, [](uint64_t) { return false; }, "instruction " + hex(*i));
      const int64_t offset = *field_value(type, *i);
      return among(t.addresses,
                   [&](uint64_t c) { return low32(c - (p & ~uint64_t{3})) == low32(static_cast<uint64_t>(offset)); },
                   "offset " + std::to_string(offset));
    }
    case V4BX:
    case TLS_CALL:
    case THM_TLS_CALL:
    case TLS_DESCSEQ:
    case THM_TLS_DESCSEQ16:
    case THM_TLS_DESCSEQ32: return marker();  // markers of an instruction or sequence, no target in a field
    case GOTOFF32:
    case BASE_PREL:
    case GOT_BREL: {
      auto origin = out_.got_symbol();
      if (!origin) return unchecked("no _GLOBAL_OFFSET_TABLE_ in the output");
      auto w = word(p);
      if (!w) return unchecked("place outside the output's contents");
      if (type == GOTOFF32)
        return among(t.addresses, [&](uint64_t c) { return low32(c - *origin) == *w; }, hex(*w));
      if (type == BASE_PREL) {
        verdict v;
        v.found = hex(*w);
        v.right_without_address = low32(*origin + static_cast<uint64_t>(t.addend) - p) == *w;
        return v;
      }
      return among(arm_slots(t, false), [&](uint64_t s) { return low32(s + static_cast<uint64_t>(t.addend) - *origin) == *w; },
                   hex(*w));
    }
    case GOT_PREL: return slot_relative(arm_slots(t, false));
    default: break;
  }
  if (type >= THM_ALU_ABS_G0_NC && type <= THM_ALU_ABS_G3_NC) {
    auto i = out_.code(p, 2);
    if (!i) return unchecked("place outside the output's contents");
    const unsigned shift = 8 * (type - THM_ALU_ABS_G0_NC);
    return among(t.addresses, [&](uint64_t c) { return ((c >> shift) & 0xff) == (*i & 0xff); }, "imm8 " + hex(*i & 0xff));
  }
  if (group_of(type)) return arm_group(type, p, t);
  // TLS: offsets from the thread pointer (local exec), from the module's block (local dynamic), or GOT slots.
  if (type >= TLS_GD32 && type <= TLS_LE32) {
    if (t.undefined) return unchecked("TLS symbol of another module");
    if (!out_.f.has_tls) return unchecked("no TLS segment");
  }
  switch (type) {
    case TLS_LE32: {
      auto w = word(p);
      if (!w) return unchecked("place outside the output's contents");
      return among(t.tp_offsets, [&](uint64_t c) { return low32(c) == *w; }, hex(*w));
    }
    case TLS_LDO32: {
      auto w = word(p);
      if (!w) return unchecked("place outside the output's contents");
      return among(t.addresses, [&](uint64_t c) { return low32(c - out_.f.tls_address) == *w; }, hex(*w));
    }
    case TLS_IE32: return slot_relative(arm_slots(t, true));
    case TLS_GD32: return slot_relative(module_pairs(without_addend(t), false));
    case TLS_LDM32: return slot_relative(module_pairs(without_addend(t), true));
    // A descriptor word: its addend is the distance back to the call that uses it, with bit 0 set for a Thumb
    // call. In an executable the linker makes it local exec (the offset itself) or initial exec (the distance
    // from the PC the call's place reads, 8 or 4 ahead, to a slot holding the offset); otherwise the word leads
    // to a descriptor pair bound by a TLS_DESC relocation.
    case TLS_GOTDESC: {
      auto w = word(p);
      if (!w) return unchecked("place outside the output's contents");
      verdict v = among(t.tp_offsets, [&](uint64_t c) { return low32(c - static_cast<uint64_t>(t.addend)) == *w; }, hex(*w));
      if (!v.agreeing.empty()) return v;
      const uint64_t call = p - (static_cast<uint64_t>(t.addend) & ~uint64_t{1});
      const uint64_t pc = call + ((t.addend & 1) != 0 ? 4 : 8);
      verdict ie = among(arm_slots(t, true), [&](uint64_t s) { return low32(s - pc) == *w; }, hex(*w));
      if (!ie.agreeing.empty()) return ie;
      // Unrelaxed: the call's sequence adds the word to the PC or the return address it sees (LR after BL/BLX,
      // PC after ADD), so the word is the descriptor's address less that base.
      int64_t adjustment = 0;
      if ((t.addend & 1) != 0) {
        auto h = out_.code(call, 2);
        auto i32 = out_.thumb32(call);
        if (i32 && (*i32 & 0xf800c000) == 0xf000c000) adjustment = -6;
        else if (h && (*h & 0xff00) == 0x4400) adjustment = -5;
      } else if (auto i = out_.code(call, 4)) {
        if ((*i >> 24) == 0xeb || (*i >> 24) == 0xfa) adjustment = -4;
        else if ((*i >> 24) == 0xe0) adjustment = -8;
      }
      return among(descriptor_slots(t),
                   [&](uint64_t s) { return low32(s + static_cast<uint64_t>(t.addend + adjustment) - p) == *w; },
                   hex(*w));
    }
    default: break;
  }
  return unchecked("relocation type " + std::to_string(type));
}

// ---------------------------------------------------------------------------------------------------------------
// RISC-V instruction fields

unsigned rv_opcode(uint32_t i) { return i & 0x7f; }
unsigned rv_rd(uint32_t i) { return (i >> 7) & 31; }
unsigned rv_rs1(uint32_t i) { return (i >> 15) & 31; }
int64_t rv_i_imm(uint32_t i) { return sign_extend(i >> 20, 12); }
int64_t rv_s_imm(uint32_t i) { return sign_extend(((i >> 25) << 5) | ((i >> 7) & 31), 12); }
int64_t rv_u_imm(uint32_t i) { return sign_extend(i & 0xfffff000, 32); }
int64_t rv_b_imm(uint32_t i) {
  return sign_extend(((i >> 31) & 1) << 12 | ((i >> 7) & 1) << 11 | ((i >> 25) & 0x3f) << 5 | ((i >> 8) & 0xf) << 1, 13);
}
int64_t rv_j_imm(uint32_t i) {
  return sign_extend(((i >> 31) & 1) << 20 | ((i >> 12) & 0xff) << 12 | ((i >> 20) & 1) << 11 | ((i >> 21) & 0x3ff) << 1,
                     21);
}
constexpr uint32_t RV_LUI = 0x37, RV_AUIPC = 0x17, RV_JAL = 0x6f, RV_JALR = 0x67, RV_BRANCH = 0x63, RV_LOAD = 0x03,
                   RV_STORE = 0x23, RV_OP_IMM = 0x13;
// The compressed forms: C.J, C.JAL (RV32), C.BEQZ and C.BNEZ, C.LUI and C.LI.
bool rv_is_c_j(uint32_t h) { return (h & 0xe003) == 0xa001; }
bool rv_is_c_jal(uint32_t h) { return (h & 0xe003) == 0x2001; }
bool rv_is_c_branch(uint32_t h) { return (h & 0xc003) == 0xc001; }
bool rv_is_c_lui(uint32_t h) { return (h & 0xe003) == 0x6001 && ((h >> 7) & 31) != 0 && ((h >> 7) & 31) != 2; }
bool rv_is_c_li(uint32_t h) { return (h & 0xe003) == 0x4001; }
int64_t rv_cj_imm(uint32_t h) {
  return sign_extend(((h >> 12) & 1) << 11 | ((h >> 11) & 1) << 4 | ((h >> 9) & 3) << 8 | ((h >> 8) & 1) << 10 |
                         ((h >> 7) & 1) << 6 | ((h >> 6) & 1) << 7 | ((h >> 3) & 7) << 1 | ((h >> 2) & 1) << 5,
                     12);
}
int64_t rv_cb_imm(uint32_t h) {
  return sign_extend(((h >> 12) & 1) << 8 | ((h >> 10) & 3) << 3 | ((h >> 5) & 3) << 6 | ((h >> 3) & 3) << 1 |
                         ((h >> 2) & 1) << 5,
                     9);
}
int64_t rv_c_lui_imm(uint32_t h) { return sign_extend(((h >> 12) & 1) << 17 | ((h >> 2) & 0x1f) << 12, 18); }
int64_t rv_c_li_imm(uint32_t h) { return sign_extend(((h >> 12) & 1) << 5 | ((h >> 2) & 0x1f), 6); }
// The part a LUI or AUIPC adds, rounded so that the low 12 bits, signed, make up the rest.
uint64_t rv_high(uint64_t v) { return (v + 0x800) & ~uint64_t{0xfff}; }
int64_t rv_low(uint64_t v) { return sign_extend(v & 0xfff, 12); }
constexpr unsigned RV_X0 = 0, RV_GP = 3, RV_TP = 4;

std::optional<uint64_t> checker::global_pointer() const {
  auto g = out_.globals.find("__global_pointer$");
  if (g == out_.globals.end()) return std::nullopt;
  return g->second->value;
}

// A PLT entry, AUIPC t3; L[WD] t3, lo(t3); JALR t1, t3: the .got.plt word it loads.
std::optional<uint64_t> checker::riscv_plt_slot(uint64_t entry) const {
  auto i0 = out_.insn(entry), i1 = out_.insn(entry + 4), i2 = out_.insn(entry + 8);
  if (!i0 || !i1 || !i2 || rv_opcode(*i0) != RV_AUIPC || rv_rd(*i0) != 28 || rv_opcode(*i1) != RV_LOAD ||
      rv_rs1(*i1) != 28 || rv_opcode(*i2) != RV_JALR || rv_rs1(*i2) != 28)
    return std::nullopt;
  return (entry + static_cast<uint64_t>(rv_u_imm(*i0)) + static_cast<uint64_t>(rv_i_imm(*i1))) & riscv_mask();
}

// The name a PLT entry's slot is bound to by a JUMP_SLOT relocation.
std::optional<std::string> checker::riscv_plt_binding(uint64_t entry) const {
  auto slot = riscv_plt_slot(entry);
  if (!slot) return std::nullopt;
  auto d = out_.dynamic_relocs.find(*slot);
  if (d == out_.dynamic_relocs.end() || d->second.type != out_.types.jump_slot) return std::nullopt;
  return d->second.symbol;
}

std::vector<uint64_t> checker::indirect_entries(uint64_t resolver) const {
  std::vector<uint64_t> entries;
  for (const elf_section& s : out_.f.sections) {
    if ((s.name != ".plt" && s.name != ".iplt") || s.type != SHT_PROGBITS) continue;
    // An x86 entry's jump through its slot takes 6 bytes; the other machines' entries are at least 12.
    const uint64_t shortest = out_.f.x86() ? 6 : 12;
    for (uint64_t at = s.address; at + shortest <= s.address + s.size; at += 4) {
      std::optional<uint64_t> slot;
      if (out_.f.x86()) {
        slot = x86_plt_slot(at);
      } else if (out_.f.machine == EM_RISCV) {
        slot = riscv_plt_slot(at);
      } else if (out_.f.machine == EM_AARCH64) {
        uint64_t found = 0;
        (void)plt_binding(at, &found);
        if (found != 0) slot = found;
      }
      if (!slot) continue;
      auto d = out_.dynamic_relocs.find(*slot);
      if (d != out_.dynamic_relocs.end() && d->second.type == out_.types.irelative &&
          static_cast<uint64_t>(d->second.addend) == resolver)
        entries.push_back(at);
    }
  }
  return entries;
}

// A jump or call lands on the target, or on the PLT entry that binds its name; a call of an undefined weak
// function on address 0.
checker::verdict checker::riscv_transfer(const target& t, uint64_t destination, const std::string& found) const {
  destination &= riscv_mask();
  verdict v = among(t.addresses, [&](uint64_t c) { return (c & riscv_mask()) == destination; },
                    found + " to " + hex(destination));
  if (v.agreeing.empty() && t.weak_undefined && destination == 0) v.right_without_address = true;
  if (v.agreeing.empty() && !t.symbol.empty()) {
    auto bound = riscv_plt_binding(destination);
    if (bound && *bound == t.symbol) v.right_without_address = true;
  }
  return v;
}

// The GOT slot pairs of a general-dynamic TLS access: the module word (a DTPMOD relocation, or module 1 of an
// executable), then the offset word, which counts from 0x800 below the variable.
std::vector<uint64_t> checker::riscv_gd_slots(const target& t) const {
  std::vector<uint64_t> slots;
  const unsigned word = out_.f.word_size();
  auto offset_is_the_variables = [&](uint64_t slot) {
    if (auto d = out_.dynamic_relocs.find(slot + word); d != out_.dynamic_relocs.end())
      return !d->second.symbol.empty() && d->second.symbol == t.symbol;
    auto offset = out_.word(slot + word, word);
    return offset && std::find(t.tp_offsets.begin(), t.tp_offsets.end(), (*offset + 0x800) & riscv_mask()) !=
                         t.tp_offsets.end();
  };
  for (uint64_t slot : out_.got_slots) {
    auto d = out_.dynamic_relocs.find(slot);
    if (d != out_.dynamic_relocs.end()) {
      if (d->second.type != out_.types.dtpmod) continue;
      if ((!d->second.symbol.empty() && d->second.symbol == t.symbol) ||
          (d->second.symbol.empty() && offset_is_the_variables(slot)))
        slots.push_back(slot);
      continue;
    }
    auto module = out_.word(slot, word);
    if (module && *module == 1 && offset_is_the_variables(slot)) slots.push_back(slot);
  }
  return slots;
}

// The addresses an AUIPC of each kind reaches: the target, or the GOT slots that hold it.
std::vector<uint64_t> checker::riscv_hi_candidates(uint32_t hi_type, const target& hi) const {
  switch (hi_type) {
    case 20: return got_slots_for(hi, false);  // GOT_HI20
    case 21: return got_slots_for(hi, true);   // TLS_GOT_HI20
    case 22: return riscv_gd_slots(hi);        // TLS_GD_HI20
    default: return hi.addresses;              // PCREL_HI20
  }
}

checker::verdict checker::riscv_field(uint32_t type, uint64_t p, const target& t) {
  const uint64_t mask = riscv_mask();
  switch (type) {
    case 1: return data(p, 4, t, false);   // 32
    case 2: return data(p, 8, t, false);   // 64
    case 57: return data(p, 4, t, true);   // 32_PCREL
    case 54: return data(p, 1, t, false);  // SET8
    case 55: return data(p, 2, t, false);  // SET16
    case 56: return data(p, 4, t, false);  // SET32
    case 53: {                             // SET6: the low 6 bits of the byte
      auto w = out_.word(p, 1);
      if (!w) return unchecked("place outside the output's contents");
      return among(t.addresses, [&](uint64_t c) { return (c & 0x3f) == (*w & 0x3f); }, hex(*w & 0x3f));
    }
    case 32: {  // TPREL_ADD: marks the ADD of a local-exec sequence, which relaxation may delete
      verdict v;
      v.right_without_address = true;
      return v;
    }
    default: break;
  }
  auto half_or = out_.code(p, 2);
  if (!half_or) return unchecked("place outside the output's contents");
  const uint32_t half = static_cast<uint32_t>(*half_or);
  const bool compressed = (half & 3) != 3;
  auto word_or = out_.insn(p);
  if (!compressed && !word_or) return unchecked("place outside the output's contents");
  const uint32_t insn = compressed ? half : *word_or;
  auto wrong = [&](const std::vector<uint64_t>& candidates) {
    return among(candidates, [](uint64_t) { return false; }, "instruction " + hex(insn));
  };
  auto same32 = [](uint64_t a, uint64_t b) { return (a & 0xffffffff) == (b & 0xffffffff); };
  // The upper 20 bits: a LUI of the value, or after relaxation a C.LUI of it (a C.LI of 0 when they are 0).
  auto absolute_high = [&](const std::vector<uint64_t>& candidates) {
    if (!compressed && rv_opcode(insn) == RV_LUI)
      return among(candidates, [&](uint64_t c) { return same32(static_cast<uint64_t>(rv_u_imm(insn)), rv_high(c)); },
                   "lui " + hex(static_cast<uint64_t>(rv_u_imm(insn)) & 0xffffffff));
    if (compressed && rv_is_c_lui(insn))
      return among(candidates, [&](uint64_t c) { return same32(static_cast<uint64_t>(rv_c_lui_imm(insn)), rv_high(c)); },
                   "c.lui " + hex(static_cast<uint64_t>(rv_c_lui_imm(insn)) & 0xffffffff));
    if (compressed && rv_is_c_li(insn) && rv_c_li_imm(insn) == 0)
      return among(candidates, [&](uint64_t c) { return same32(rv_high(c), 0); }, "c.li 0");
    return wrong(candidates);
  };
  // The immediate of an I- or S-type instruction, or nothing.
  auto immediate = [&](bool store) -> std::optional<int64_t> {
    if (compressed) return std::nullopt;
    const unsigned op = rv_opcode(insn);
    if (store) return op == RV_STORE || op == 0x27 ? std::optional(rv_s_imm(insn)) : std::nullopt;  // also FP stores
    if (op == RV_LOAD || op == 0x07 || op == RV_OP_IMM || op == 0x1b || op == RV_JALR) return rv_i_imm(insn);
    return std::nullopt;
  };
  // The low 12 bits, signed: beside a LUI or AUIPC; or, once relaxation took that away, the whole value from x0,
  // from gp, or (thread-local) from tp. Whether the upper part is still there: known for a %pcrel_lo, which names
  // its AUIPC; a LO12 may be either.
  enum class upper { kept, deleted, unknown };
  auto low = [&](bool store, const std::vector<uint64_t>& candidates, const std::function<int64_t(uint64_t)>& part,
                 unsigned whole_base, upper hi, int64_t addend = 0) {
    auto imm = immediate(store);
    if (!imm) return wrong(candidates);
    const unsigned base = rv_rs1(insn);
    const auto gp = global_pointer();
    return among(
        candidates,
        [&](uint64_t target) {
          const uint64_t c = target + static_cast<uint64_t>(addend);
          if (hi != upper::kept) {
            const bool from_x0 = base == RV_X0 && whole_base != RV_TP;
            const bool from_gp = base == RV_GP && whole_base == RV_GP && gp;
            const bool from_tp = base == RV_TP && whole_base == RV_TP;
            const uint64_t whole = (from_gp ? *gp : 0) + static_cast<uint64_t>(*imm);
            if ((from_x0 || from_gp || from_tp) && (whole & mask) == (c & mask)) return true;
            if (hi == upper::deleted) return false;
          }
          return part(target) == *imm;
        },
        "lo12 " + hex(static_cast<uint64_t>(*imm)) + " from x" + std::to_string(base));
  };
  auto low_of = [](uint64_t c) { return rv_low(c); };
  switch (type) {
    case 16:  // BRANCH
      return rv_opcode(insn) == RV_BRANCH && !compressed
                 ? riscv_transfer(t, p + static_cast<uint64_t>(rv_b_imm(insn)), "branch")
                 : wrong(t.addresses);
    case 17:  // JAL
      return rv_opcode(insn) == RV_JAL && !compressed ? riscv_transfer(t, p + static_cast<uint64_t>(rv_j_imm(insn)), "jal")
                                                      : wrong(t.addresses);
    case 44:  // RVC_BRANCH
      return compressed && rv_is_c_branch(insn) ? riscv_transfer(t, p + static_cast<uint64_t>(rv_cb_imm(insn)), "c.branch")
                                                : wrong(t.addresses);
    case 45:  // RVC_JUMP
      return compressed && (rv_is_c_j(insn) || (!out_.f.wide && rv_is_c_jal(insn)))
                 ? riscv_transfer(t, p + static_cast<uint64_t>(rv_cj_imm(insn)), "c.j")
                 : wrong(t.addresses);
    case 18: case 19: {  // CALL, CALL_PLT: an AUIPC and JALR pair, or the jump relaxation made of it
      if (compressed) {
        if (rv_is_c_j(insn) || (!out_.f.wide && rv_is_c_jal(insn)))
          return riscv_transfer(t, p + static_cast<uint64_t>(rv_cj_imm(insn)), "c.j");
        return wrong(t.addresses);
      }
      if (rv_opcode(insn) == RV_JAL) return riscv_transfer(t, p + static_cast<uint64_t>(rv_j_imm(insn)), "jal");
      if (rv_opcode(insn) == RV_JALR && rv_rs1(insn) == RV_X0)
        return riscv_transfer(t, static_cast<uint64_t>(rv_i_imm(insn)), "jalr from x0");
      auto next = out_.insn(p + 4);
      if (rv_opcode(insn) != RV_AUIPC || !next || rv_opcode(*next) != RV_JALR) return wrong(t.addresses);
      // A call no AUIPC reaches (of an undefined weak function, at 0) keeps its AUIPC and jumps from x0.
      if (rv_rs1(*next) == RV_X0)
        return riscv_transfer(t, static_cast<uint64_t>(rv_i_imm(*next)), "auipc and jalr from x0");
      if (rv_rs1(*next) != rv_rd(insn)) return wrong(t.addresses);
      return riscv_transfer(t, p + static_cast<uint64_t>(rv_u_imm(insn)) + static_cast<uint64_t>(rv_i_imm(*next)),
                            "auipc and jalr");
    }
    case 20: case 21: case 22: case 23: {  // GOT_HI20, TLS_GOT_HI20, TLS_GD_HI20, PCREL_HI20
      if (type != 23 && (t.tls || type != 20) && t.tp_offsets.empty() && !t.undefined)
        return unchecked("no TLS segment");
      std::vector<uint64_t> candidates = riscv_hi_candidates(type, t);
      if (!compressed && rv_opcode(insn) == RV_AUIPC)
        return among(candidates, [&](uint64_t c) { return same32(static_cast<uint64_t>(rv_u_imm(insn)), rv_high(c - p)); },
                     "auipc " + hex(static_cast<uint64_t>(rv_u_imm(insn)) & 0xffffffff));
      // An address that no AUIPC reaches (0, for an undefined weak symbol) is made absolute.
      if (type == 23) return absolute_high(candidates);
      return wrong(candidates);
    }
    case 24: case 25: {  // PCREL_LO12_I, PCREL_LO12_S: the AUIPC the label marks, or the relaxed whole value
      if (!t.hi) return unchecked("%pcrel_lo without its %pcrel_hi");
      std::vector<uint64_t> candidates = riscv_hi_candidates(t.hi_type, *t.hi);
      std::optional<uint32_t> hi_insn;
      if (t.hi_place) hi_insn = out_.insn(*t.hi_place);
      const bool absolute = hi_insn && rv_opcode(*hi_insn) == RV_LUI;
      const uint64_t from = t.hi_place.value_or(0);
      return low(type == 25, candidates,
                 [&](uint64_t c) { return rv_low((absolute ? c : c - from) + static_cast<uint64_t>(t.lo_addend)); }, RV_GP,
                 t.hi_place ? upper::kept : upper::deleted, t.lo_addend);
    }
    case 26: return absolute_high(t.addresses);               // HI20
    case 46: return absolute_high(t.addresses);               // RVC_LUI
    case 27: return low(false, t.addresses, low_of, RV_GP, upper::unknown);  // LO12_I
    case 28: return low(true, t.addresses, low_of, RV_GP, upper::unknown);   // LO12_S
    default: break;
  }
  // Local exec: fields of the offset from the thread pointer.
  if (t.tp_offsets.empty()) return unchecked(t.undefined ? "TLS symbol of another module" : "no TLS segment");
  switch (type) {
    case 29: return absolute_high(t.tp_offsets);              // TPREL_HI20
    case 30: return low(false, t.tp_offsets, low_of, RV_TP, upper::unknown);  // TPREL_LO12_I
    case 31: return low(true, t.tp_offsets, low_of, RV_TP, upper::unknown);   // TPREL_LO12_S
    default: break;
  }
  return unchecked("relocation type " + std::to_string(type));
}

// ---------------------------------------------------------------------------------------------------------------
// AVR instruction fields

// JMP and CALL: a 22-bit word address over two words.
bool avr_is_jmp_or_call(uint32_t w) { return (w & 0xfe0c) == 0x940c; }
uint64_t avr_long_target(uint32_t w0, uint32_t w1) {
  return ((uint64_t{(w0 >> 3) & 0x3e} | (w0 & 1)) << 16 | w1) * 2;
}
// RJMP and RCALL: a 12-bit signed word offset from the next instruction.
bool avr_is_rjmp_or_rcall(uint32_t w) { return (w & 0xe000) == 0xc000; }
uint64_t avr_relative_target(uint64_t p, uint32_t w) { return p + 2 + static_cast<uint64_t>(sign_extend(w & 0xfff, 12) * 2); }
// The 8-bit immediate of LDI, CPI, SBCI, SUBI, ORI and ANDI.
uint32_t avr_k8(uint32_t w) { return (w & 0xf) | ((w >> 4) & 0xf0); }

// Far code addresses are reached through stubs of the .trampolines section, each a JMP to its target.
std::vector<uint64_t> checker::avr_through_stubs(const std::vector<uint64_t>& targets) const {
  std::vector<uint64_t> out = targets;
  for (const elf_section& s : out_.f.sections) {
    if (s.name != ".trampolines" || s.type != SHT_PROGBITS) continue;
    for (uint64_t at = s.address; at + 4 <= s.address + s.size; at += 4) {
      auto w0 = out_.word(at, 2), w1 = out_.word(at + 2, 2);
      if (!w0 || !w1 || !avr_is_jmp_or_call(static_cast<uint32_t>(*w0))) continue;
      const uint64_t to = avr_long_target(static_cast<uint32_t>(*w0), static_cast<uint32_t>(*w1));
      if (std::find(targets.begin(), targets.end(), to) != targets.end()) out.push_back(at);
    }
  }
  return out;
}

checker::verdict checker::avr_field(uint32_t type, uint64_t p, const target& t) {
  auto byte = [&](unsigned shift) {
    auto w = out_.word(p, 1);
    if (!w) return unchecked("place outside the output's contents");
    return among(t.addresses, [&](uint64_t c) { return ((c >> shift) & 0xff) == *w; }, hex(*w));
  };
  switch (type) {
    case 1: return data(p, 4, t, false);   // 32
    case 4: return data(p, 2, t, false);   // 16
    case 36: return data(p, 4, t, true);   // 32_PCREL
    case 26: case 27: return byte(0);      // 8, 8_LO8
    case 28: return byte(8);               // 8_HI8
    case 29: return byte(16);              // 8_HLO8
    default: break;
  }
  auto w_or = out_.word(p, 2);
  if (!w_or) return unchecked("place outside the output's contents");
  const uint32_t w = static_cast<uint32_t>(*w_or);
  const std::string found = "word " + hex(w);
  auto field_is = [&](const std::vector<uint64_t>& candidates, const std::function<bool(uint64_t)>& ok) {
    return among(candidates, ok, found);
  };
  // The small cores' relative jumps reach every byte of their 8 KiB by wrapping round it.
  const uint32_t core = out_.f.flags & 0x7f;
  const bool wraps = core == 2 || core == 25 || core == 4;
  auto lands = [&](uint64_t to, uint64_t c) { return wraps ? ((to - c) & 0x1fff) == 0 : (to & 0xffffffff) == (c & 0xffffffff); };
  const std::vector<uint64_t>& c = t.addresses;
  switch (type) {
    case 2:  // 7_PCREL: a conditional branch
      if ((w & 0xf800) != 0xf000) return field_is(c, [](uint64_t) { return false; });
      return field_is(c, [&](uint64_t x) { return x == p + 2 + static_cast<uint64_t>(sign_extend((w >> 3) & 0x7f, 7) * 2); });
    case 3:  // 13_PCREL
      if (!avr_is_rjmp_or_rcall(w)) return field_is(c, [](uint64_t) { return false; });
      return field_is(c, [&](uint64_t x) { return lands(avr_relative_target(p, w), x); });
    case 18: {  // CALL: JMP or CALL, or the RJMP or RCALL relaxation made of it
      if (avr_is_rjmp_or_rcall(w)) return field_is(c, [&](uint64_t x) { return lands(avr_relative_target(p, w), x); });
      auto w1 = out_.word(p + 2, 2);
      if (!avr_is_jmp_or_call(w) || !w1) return field_is(c, [](uint64_t) { return false; });
      return field_is(c, [&](uint64_t x) { return avr_long_target(w, static_cast<uint32_t>(*w1)) == (x & 0x7fffff); });
    }
    case 5:  // 16_PM: a word address, through a stub when the target is far
      return field_is(avr_through_stubs(c), [&](uint64_t x) { return ((x >> 1) & 0xffff) == w; });
    case 6: case 19: return field_is(c, [&](uint64_t x) { return (x & 0xff) == avr_k8(w); });           // LO8_LDI, LDI
    case 7: return field_is(c, [&](uint64_t x) { return ((x >> 8) & 0xff) == avr_k8(w); });              // HI8_LDI
    case 8: return field_is(c, [&](uint64_t x) { return ((x >> 16) & 0xff) == avr_k8(w); });             // HH8_LDI
    case 22: return field_is(c, [&](uint64_t x) { return ((x >> 24) & 0xff) == avr_k8(w); });            // MS8_LDI
    case 9: return field_is(c, [&](uint64_t x) { return (-x & 0xff) == avr_k8(w); });                    // LO8_LDI_NEG
    case 10: return field_is(c, [&](uint64_t x) { return ((-x >> 8) & 0xff) == avr_k8(w); });            // HI8_LDI_NEG
    case 11: return field_is(c, [&](uint64_t x) { return ((-x >> 16) & 0xff) == avr_k8(w); });           // HH8_LDI_NEG
    case 23: return field_is(c, [&](uint64_t x) { return ((-x >> 24) & 0xff) == avr_k8(w); });           // MS8_LDI_NEG
    case 12: return field_is(c, [&](uint64_t x) { return ((x >> 1) & 0xff) == avr_k8(w); });             // LO8_LDI_PM
    case 13: return field_is(c, [&](uint64_t x) { return ((x >> 9) & 0xff) == avr_k8(w); });             // HI8_LDI_PM
    case 14: return field_is(c, [&](uint64_t x) { return ((x >> 17) & 0xff) == avr_k8(w); });            // HH8_LDI_PM
    case 15: return field_is(c, [&](uint64_t x) { return ((-x >> 1) & 0xff) == avr_k8(w); });            // LO8_LDI_PM_NEG
    case 16: return field_is(c, [&](uint64_t x) { return ((-x >> 9) & 0xff) == avr_k8(w); });            // HI8_LDI_PM_NEG
    case 17: return field_is(c, [&](uint64_t x) { return ((-x >> 17) & 0xff) == avr_k8(w); });           // HH8_LDI_PM_NEG
    case 24:  // LO8_LDI_GS
      return field_is(avr_through_stubs(c), [&](uint64_t x) { return ((x >> 1) & 0xff) == avr_k8(w); });
    case 25:  // HI8_LDI_GS
      return field_is(avr_through_stubs(c), [&](uint64_t x) { return ((x >> 9) & 0xff) == avr_k8(w); });
    case 20:  // 6: the displacement of LDD and STD
      return field_is(c, [&](uint64_t x) {
        return (x & 0x3f) == ((w & 7) | ((w >> 7) & 0x18) | ((w >> 8) & 0x20));
      });
    case 21:  // 6_ADIW: the immediate of ADIW and SBIW
      return field_is(c, [&](uint64_t x) { return (x & 0x3f) == ((w & 0xf) | ((w >> 2) & 0x30)); });
    case 33:  // LDS_STS_16: the 7-bit address of the reduced cores' LDS and STS
      return field_is(c, [&](uint64_t x) { return (x & 0x7f) == ((w & 0xf) | ((w >> 5) & 0x30) | ((w >> 2) & 0x40)); });
    case 34:  // PORT6: IN and OUT
      return field_is(c, [&](uint64_t x) { return (x & 0x3f) == ((w & 0xf) | ((w >> 5) & 0x30)); });
    case 35:  // PORT5: SBI, CBI, SBIC and SBIS
      return field_is(c, [&](uint64_t x) { return (x & 0x1f) == ((w >> 3) & 0x1f); });
    default: break;
  }
  return unchecked("relocation type " + std::to_string(type));
}

checker::verdict checker::difference(uint64_t p, unsigned bytes, uint64_t mask, uint64_t original,
                                     const target& plus, const target& minus) const {
  auto w = out_.word(p, bytes);
  if (!w) return unchecked("place outside the output's contents");
  // The field held what the assembler put there (0, mostly): the ADD adds its target, the SUB takes its own away.
  verdict v;
  v.found = hex(*w & mask);
  const uint64_t all = bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
  if ((*w & ~mask & all) != (original & ~mask & all)) return v;  // bits outside the field changed
  for (uint64_t a : plus.addresses)
    for (uint64_t b : minus.addresses)
      if (((original + a - b) & mask) == (*w & mask) &&
          std::find(v.agreeing.begin(), v.agreeing.end(), b) == v.agreeing.end())
        v.agreeing.push_back(b);
  return v;
}

// ---------------------------------------------------------------------------------------------------------------
// x86 instruction fields

checker::verdict checker::values(unsigned size, uint64_t field, const std::vector<uint64_t>& candidates,
                                 const char* form, const std::function<uint64_t(uint64_t)>& value_of) const {
  const uint64_t mask = size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
  verdict v = among(candidates, [&](uint64_t c) { return ((value_of ? value_of(c) : c) & mask) == (field & mask); },
                    hex(field));
  v.form = form;
  return v;
}

checker::verdict checker::x86_slot(uint64_t slot, const std::vector<uint64_t>& slots, const char* form) const {
  verdict v = among(slots, [&](uint64_t s) { return out_.same_word(s, slot); }, "slot " + hex(slot & out_.word_mask));
  v.form = form;
  return v;
}

checker::verdict checker::x86_branch_to(uint64_t to, const target& t) {
  std::string bound;
  std::vector<uint64_t> path = branch_path(to & out_.word_mask, &bound);
  verdict v = among(t.addresses, [&](uint64_t c) { return out_.holds(path, c); }, "branch to " + hex(to & out_.word_mask));
  if (v.agreeing.empty() && !bound.empty() && bound == t.symbol) v.right_without_address = true;
  v.form = "converted";
  return v;
}

// A call of the TLS get-address function that a relaxed TLS sequence overwrote: neither a direct call (e8) nor an
// indirect one (ff /2) is left at its place.
bool checker::x86_tls_call_replaced(uint64_t p, const target& t) const {
  if (t.symbol != "__tls_get_addr" && t.symbol != "___tls_get_addr") return false;
  const auto op = out_.byte(p - 2), modrm = out_.byte(p - 1);
  if (!op || !modrm) return false;
  // i386's local-exec form ends in subl $x, %eax (81 e8 imm32), which takes the call's place.
  if (out_.f.machine == EM_386 && out_.bytes_at(p - 8, {0x65, 0xa1, 0, 0, 0, 0})) return true;
  return !(*modrm == 0xe8 || (*op == 0xff && (*modrm & 0x38) == 0x10));
}

// A load of a GOT slot, or what the linker made of it once it knew the symbol's address: lea (i386: from the GOT
// base), an immediate operand, or a direct call or jump. The target's addresses are the symbol's own; the addend
// counts the field's distance to the end of the instruction (x86-64) or is the implicit one (i386). `base` is the
// i386 GOT base, nothing for the x86-64 PC-relative forms.
checker::verdict checker::x86_got_load(uint64_t p, const target& t, std::optional<uint64_t> base) {
  const auto op = out_.byte(p - 2), modrm = out_.byte(p - 1);
  const auto field = out_.word(p, 4);
  if (!op || !modrm || !field) return unchecked("place outside the output's contents");
  const uint64_t disp = static_cast<uint64_t>(sign_extend(*field, 32)), addend = static_cast<uint64_t>(t.addend);
  const bool i386 = out_.f.machine == EM_386;
  // The symbol's own address, with an i386 implicit addend.
  std::vector<uint64_t> own = t.addresses;
  if (i386)
    for (uint64_t& c : own) c = (c + addend) & out_.word_mask;
  target direct = t;
  direct.addresses = own;
  // A jump (or a call with its filler after it) whose displacement moved a byte earlier: jmp foo; nop.
  if ((*op == 0xe9 || *op == 0xe8) && out_.bytes_at(p + 3, {0x90})) {
    auto moved = out_.word(p - 1, 4);
    if (!moved) return unchecked("place outside the output's contents");
    return x86_branch_to(p + 3 + static_cast<uint64_t>(sign_extend(*moved, 32)), direct);
  }
  // A direct call after a prefix byte (addr32 call foo).
  if (*modrm == 0xe8) return x86_branch_to(p + 4 + disp, direct);
  if (*op == 0x8d) {
    if (!i386) return values(4, p + 4 + disp, own, "converted", [&](uint64_t c) { return c; });
    if (!base) return unchecked("no GOT base");
    return values(4, *field, own, "converted", [&](uint64_t c) { return c - *base; });
  }
  // mov $foo, test $foo and the binary operations with an immediate.
  if ((*modrm & 0xc0) == 0xc0 && (*op == 0xc7 || *op == 0xf7 || *op == 0x81))
    return values(4, *field, own, "converted");
  // The slot: PC-relative (x86-64), absolute (i386 without a base register) or from the GOT base.
  uint64_t slot = 0;
  if (!i386) {
    slot = p + disp - addend;
  } else if ((*modrm & 0xc7) == 0x05) {
    slot = disp - addend;
  } else {
    if (!base) return unchecked("no GOT base");
    slot = *base + disp - addend;
  }
  return x86_slot(slot, got_slots_for(t, slot_kind::address), "got");
}

checker::verdict checker::x86_64_field(uint32_t type, uint64_t p, const target& t) {
  if ((type == 2 || type == 4 || type == 41) && x86_tls_call_replaced(p, t)) {
    verdict v;
    v.right_without_address = true;
    return v;
  }
  switch (type) {
    case 1: return data(p, 8, t, false);             // R_X86_64_64
    case 2: case 4: return data(p, 4, t, true);      // PC32, PLT32
    case 10: case 11: return data(p, 4, t, false);   // 32, 32S
    case 12: return data(p, 2, t, false);            // 16
    case 13: return data(p, 2, t, true);             // PC16
    case 14: return data(p, 1, t, false);            // 8
    case 15: return data(p, 1, t, true);             // PC8
    case 24: return data(p, 8, t, true);             // PC64
    case 26: return data(p, 4, t, true);             // GOTPC32: its symbol is the GOT base
    case 29: return data(p, 8, t, true);             // GOTPC64
    case 25: {                                       // GOTOFF64
      auto base = out_.got_base();
      auto w = out_.word(p, 8);
      if (!base || !w) return unchecked("no GOT base");
      return values(8, *w, t.addresses, "direct", [&](uint64_t c) { return c - *base; });
    }
    case 9: case 41: case 42: return x86_got_load(p, t, std::nullopt);  // GOTPCREL, GOTPCRELX, REX_GOTPCRELX
    default: break;
  }
  const bool tls_type = (type >= 16 && type <= 23) || type == 34 || type == 35;
  if (!tls_type) return unchecked("relocation type " + std::to_string(type));
  // Another module's TLS symbol is reached through a GOT slot its name binds; any other form needs the offset.
  const bool bound_by_name = t.undefined && (type == 19 || type == 22 || type == 34 || type == 35);
  if (t.tp_offsets.empty() && !bound_by_name)
    return unchecked(t.undefined ? "TLS symbol of another module" : "no TLS segment");
  verdict marker;
  marker.right_without_address = true;
  if (type == 35) return marker;  // TLSDESC_CALL: a marker of the sequence (a 2-byte call, or the nop it became)
  auto w4 = out_.word(p, 4);
  const auto op = out_.byte(p - 2), modrm = out_.byte(p - 1);
  if (!w4 || !op || !modrm) return unchecked("place outside the output's contents");
  const uint64_t slot = p + static_cast<uint64_t>(sign_extend(*w4, 32)) - static_cast<uint64_t>(t.addend);
  const bool register_operand = (*modrm & 0xc0) == 0xc0;
  std::vector<uint64_t> either = t.dtp_offsets;  // a local-dynamic offset, or the thread pointer's once relaxed
  either.insert(either.end(), t.tp_offsets.begin(), t.tp_offsets.end());
  switch (type) {
    case 23: return values(4, *w4, t.tp_offsets, "tp");  // TPOFF32
    case 21: return values(4, *w4, either, "dtp");      // DTPOFF32
    case 17: {                                          // DTPOFF64
      auto w8 = out_.word(p, 8);
      if (!w8) return unchecked("place outside the output's contents");
      return values(8, *w8, either, "dtp");
    }
    case 22:  // GOTTPOFF: the slot, or mov $x, add $x or lea x(%reg) of the offset itself
      if ((register_operand && (*op == 0xc7 || *op == 0x81)) || (*op == 0x8d && (*modrm & 0xc0) == 0x80))
        return values(4, *w4, t.tp_offsets, "tp");
      return x86_slot(slot, got_slots_for(t, slot_kind::tp), "ie");
    case 19:  // TLSGD: the module and offset pair, or the initial- or local-exec sequence it became
      if (out_.bytes_at(p - 4, {0x64, 0x48, 0x8b, 0x04, 0x25, 0, 0, 0, 0})) {
        auto w = out_.word(p + 8, 4);
        if (!w) return unchecked("place outside the output's contents");
        if (out_.bytes_at(p + 5, {0x48, 0x8d, 0x80})) return values(4, *w, t.tp_offsets, "tp");
        return x86_slot(p + 12 + static_cast<uint64_t>(sign_extend(*w, 32)), got_slots_for(t, slot_kind::tp), "ie");
      }
      return x86_slot(slot, module_pairs(t, false), "gd");
    case 20: {  // TLSLD: the module's pair, or the thread pointer's load it became (after data16 fillers)
      uint64_t at = p - 3;
      for (int i = 0; i < 4 && out_.bytes_at(at, {0x66}); ++i) ++at;
      if (out_.bytes_at(at, {0x64, 0x48, 0x8b, 0x04, 0x25, 0, 0, 0, 0})) return marker;
      return x86_slot(slot, module_pairs(t, true), "ld");
    }
    case 34:  // GOTPC32_TLSDESC: the descriptor, or mov $x (local exec) or a load of the slot (initial exec)
      if (register_operand && *op == 0xc7) return values(4, *w4, t.tp_offsets, "tp");
      if (*op == 0x8b) return x86_slot(slot, got_slots_for(t, slot_kind::tp), "ie");
      return x86_slot(slot, descriptor_slots(t), "desc");
    default: break;
  }
  return unchecked("relocation type " + std::to_string(type));
}

// i386's second initial-exec form: a symbol reached both by the slot of its negated offset (R_386_TLS_TPOFF32,
// subtracted) and by the slot of its offset (R_386_TLS_TPOFF, added or loaded) has one of each, so the fields
// agree on one slot per form rather than on one for both.
constexpr const char* NEGATED_IE = "ie-negated";

checker::verdict checker::i386_field(uint32_t type, uint64_t p, const target& t) {
  const auto base = out_.got_base();
  if ((type == 2 || type == 4 || type == 43) && x86_tls_call_replaced(p, t)) {
    verdict v;
    v.right_without_address = true;
    return v;
  }
  switch (type) {
    case 1: return data(p, 4, t, false);            // R_386_32
    case 2: case 4: return data(p, 4, t, true);     // PC32, PLT32
    case 10: return data(p, 4, t, true);            // GOTPC: its symbol is the GOT base
    case 20: return data(p, 2, t, false);           // 16
    case 21: return data(p, 2, t, true);            // PC16
    case 22: return data(p, 1, t, false);           // 8
    case 23: return data(p, 1, t, true);            // PC8
    case 9: {                                       // GOTOFF
      auto w = out_.word(p, 4);
      if (!base || !w) return unchecked("no GOT base");
      return values(4, *w, t.addresses, "direct", [&](uint64_t c) { return c - *base; });
    }
    case 3: case 43: return x86_got_load(p, t, base);  // GOT32, GOT32X
    default: break;
  }
  const bool tls_type = (type >= 15 && type <= 19) || (type >= 32 && type <= 34) || type == 39 || type == 40;
  if (!tls_type) return unchecked("relocation type " + std::to_string(type));
  const bool bound_by_name = t.undefined && (type == 15 || type == 16 || type == 18 || type == 33 || type == 39 || type == 40);
  if (t.tp_offsets.empty() && !bound_by_name)
    return unchecked(t.undefined ? "TLS symbol of another module" : "no TLS segment");
  verdict marker;
  marker.right_without_address = true;
  if (type == 40) return marker;  // TLS_DESC_CALL: a marker of the sequence
  auto w4 = out_.word(p, 4);
  const auto op = out_.byte(p - 2), modrm = out_.byte(p - 1);
  if (!w4 || !op || !modrm) return unchecked("place outside the output's contents");
  if (!base && type != 17 && type != 34 && type != 32 && type != 15) return unchecked("no GOT base");
  const uint64_t disp = *w4, addend = static_cast<uint64_t>(t.addend);
  const uint64_t from_base = base.value_or(0) + disp - addend;
  const bool immediate = (*modrm & 0xc0) == 0xc0 && (*op == 0xc7 || *op == 0x81);
  auto negated = [](uint64_t c) { return uint64_t{0} - c; };
  std::vector<uint64_t> either = t.dtp_offsets;
  either.insert(either.end(), t.tp_offsets.begin(), t.tp_offsets.end());
  switch (type) {
    case 17: return values(4, disp, t.tp_offsets, "tp");            // TLS_LE
    case 34: return values(4, disp, t.tp_offsets, "tp", negated);   // TLS_LE_32
    case 32: return values(4, disp, either, "dtp");                 // TLS_LDO_32
    case 15:  // TLS_IE: the slot's address, or movl $x (from movl x, %eax too) and addl $x
      if (*modrm == 0xb8 || immediate) return values(4, disp, t.tp_offsets, "tp");
      return x86_slot(disp - addend, got_slots_for(t, slot_kind::tp), "ie");
    case 16:  // TLS_GOTIE
      if (immediate) return values(4, disp, t.tp_offsets, "tp");
      return x86_slot(from_base, got_slots_for(t, slot_kind::tp), "ie");
    case 33:  // TLS_IE_32: the slot holds the negated offset
      if (immediate) return values(4, disp, t.tp_offsets, "tp", negated);
      return x86_slot(from_base, got_slots_for(t, slot_kind::tp_negated), NEGATED_IE);
    case 18: {  // TLS_GD: the pair, or movl %gs:0, %eax then subl (or addl) of the offset or of its slot
      std::optional<uint64_t> start;
      if (out_.bytes_at(p - 3, {0x65, 0xa1, 0, 0, 0, 0})) start = p - 3;
      else if (out_.bytes_at(p - 2, {0x65, 0xa1, 0, 0, 0, 0})) start = p - 2;
      if (!start) return x86_slot(from_base, module_pairs(t, false), "gd");
      auto w = out_.word(*start + 8, 4);
      auto o = out_.byte(*start + 6), m = out_.byte(*start + 7);
      if (!w || !o || !m) return unchecked("place outside the output's contents");
      if (*o == 0x81 && *m == 0xe8) return values(4, *w, t.tp_offsets, "tp", negated);
      if ((*o == 0x2b || *o == 0x03) && (*m & 0xf8) == 0x80) {
        const bool subtracted = *o == 0x2b;
        return x86_slot(base.value_or(0) + *w, got_slots_for(t, subtracted ? slot_kind::tp_negated : slot_kind::tp),
                        subtracted ? NEGATED_IE : "ie");
      }
      return among(t.tp_offsets, [](uint64_t) { return false; }, "instruction " + hex(*o));
    }
    case 19:  // TLS_LDM: the module's pair, or movl %gs:0, %eax
      if (out_.bytes_at(p - 2, {0x65, 0xa1, 0, 0, 0, 0})) return marker;
      return x86_slot(from_base, module_pairs(t, true), "ld");
    case 39:  // TLS_GOTDESC: the descriptor, leal x@ntpoff (local exec) or movl of the slot (initial exec)
      if (*op == 0x8d && (*modrm & 0xc7) == 0x05) return values(4, disp, t.tp_offsets, "tp");
      if (*op == 0x8b) {
        // The slot holds the offset, or its negation when the call became negl %eax.
        std::vector<uint64_t> slots = got_slots_for(t, slot_kind::tp), negated_slots = got_slots_for(t, slot_kind::tp_negated);
        slots.insert(slots.end(), negated_slots.begin(), negated_slots.end());
        return x86_slot(from_base, slots, "ie");
      }
      return x86_slot(from_base, descriptor_slots(t), "desc");
    default: break;
  }
  return unchecked("relocation type " + std::to_string(type));
}

// ---------------------------------------------------------------------------------------------------------------
// The inputs

const char* type_name(uint16_t machine, uint32_t type) {
  static const std::map<uint32_t, const char*> arm_names = {
      {armr::PC24, "PC24"}, {armr::ABS32, "ABS32"}, {armr::REL32, "REL32"}, {armr::LDR_PC_G0, "LDR_PC_G0"},
      {armr::ABS16, "ABS16"}, {armr::ABS12, "ABS12"}, {armr::ABS8, "ABS8"}, {armr::THM_CALL, "THM_CALL"},
      {armr::THM_PC8, "THM_PC8"}, {armr::GOTOFF32, "GOTOFF32"}, {armr::BASE_PREL, "BASE_PREL"},
      {armr::GOT_BREL, "GOT_BREL"}, {armr::PLT32, "PLT32"}, {armr::CALL, "CALL"}, {armr::JUMP24, "JUMP24"},
      {armr::THM_JUMP24, "THM_JUMP24"}, {armr::TARGET1, "TARGET1"}, {armr::TARGET2, "TARGET2"},
      {armr::PREL31, "PREL31"}, {armr::MOVW_ABS_NC, "MOVW_ABS_NC"}, {armr::MOVT_ABS, "MOVT_ABS"},
      {armr::MOVW_PREL_NC, "MOVW_PREL_NC"}, {armr::MOVT_PREL, "MOVT_PREL"},
      {armr::THM_MOVW_ABS_NC, "THM_MOVW_ABS_NC"}, {armr::THM_MOVT_ABS, "THM_MOVT_ABS"},
      {armr::THM_MOVW_PREL_NC, "THM_MOVW_PREL_NC"}, {armr::THM_MOVT_PREL, "THM_MOVT_PREL"},
      {armr::THM_JUMP19, "THM_JUMP19"}, {armr::THM_JUMP6, "THM_JUMP6"}, {armr::THM_ALU_PREL_11_0, "THM_ALU_PREL_11_0"},
      {armr::THM_PC12, "THM_PC12"}, {armr::ALU_PC_G0_NC, "ALU_PC_G0_NC"}, {armr::ALU_PC_G2, "ALU_PC_G2"},
      {armr::LDR_PC_G1, "LDR_PC_G1"}, {armr::LDR_PC_G2, "LDR_PC_G2"}, {armr::TLS_GOTDESC, "TLS_GOTDESC"},
      {armr::GOT_PREL, "GOT_PREL"}, {armr::THM_JUMP11, "THM_JUMP11"}, {armr::THM_JUMP8, "THM_JUMP8"},
      {armr::TLS_GD32, "TLS_GD32"}, {armr::TLS_LDM32, "TLS_LDM32"}, {armr::TLS_LDO32, "TLS_LDO32"},
      {armr::TLS_IE32, "TLS_IE32"}, {armr::TLS_LE32, "TLS_LE32"}};
  static const std::map<uint32_t, const char*> x86_64_names = {
      {1, "64"}, {2, "PC32"}, {4, "PLT32"}, {9, "GOTPCREL"}, {10, "32"}, {11, "32S"}, {12, "16"}, {13, "PC16"},
      {14, "8"}, {15, "PC8"}, {17, "DTPOFF64"}, {19, "TLSGD"}, {20, "TLSLD"}, {21, "DTPOFF32"}, {22, "GOTTPOFF"},
      {23, "TPOFF32"}, {24, "PC64"}, {25, "GOTOFF64"}, {26, "GOTPC32"}, {29, "GOTPC64"}, {34, "GOTPC32_TLSDESC"},
      {35, "TLSDESC_CALL"}, {41, "GOTPCRELX"}, {42, "REX_GOTPCRELX"}};
  static const std::map<uint32_t, const char*> i386_names = {
      {1, "32"}, {2, "PC32"}, {3, "GOT32"}, {4, "PLT32"}, {9, "GOTOFF"}, {10, "GOTPC"}, {15, "TLS_IE"},
      {16, "TLS_GOTIE"}, {17, "TLS_LE"}, {18, "TLS_GD"}, {19, "TLS_LDM"}, {20, "16"}, {21, "PC16"}, {22, "8"},
      {23, "PC8"}, {32, "TLS_LDO_32"}, {33, "TLS_IE_32"}, {34, "TLS_LE_32"}, {39, "TLS_GOTDESC"},
      {40, "TLS_DESC_CALL"}, {43, "GOT32X"}};
  if (machine == EM_ARM || machine == EM_X86_64 || machine == EM_386) {
    const auto& names = machine == EM_ARM ? arm_names : machine == EM_X86_64 ? x86_64_names : i386_names;
    auto it = names.find(type);
    return it != names.end() ? it->second : "relocation";
  }
  static const std::map<uint32_t, const char*> riscv = {
      {1, "R_RISCV_32"}, {2, "R_RISCV_64"}, {16, "R_RISCV_BRANCH"}, {17, "R_RISCV_JAL"}, {18, "R_RISCV_CALL"},
      {19, "R_RISCV_CALL_PLT"}, {20, "R_RISCV_GOT_HI20"}, {21, "R_RISCV_TLS_GOT_HI20"}, {22, "R_RISCV_TLS_GD_HI20"},
      {23, "R_RISCV_PCREL_HI20"}, {24, "R_RISCV_PCREL_LO12_I"}, {25, "R_RISCV_PCREL_LO12_S"}, {26, "R_RISCV_HI20"},
      {27, "R_RISCV_LO12_I"}, {28, "R_RISCV_LO12_S"}, {29, "R_RISCV_TPREL_HI20"}, {30, "R_RISCV_TPREL_LO12_I"},
      {31, "R_RISCV_TPREL_LO12_S"}, {32, "R_RISCV_TPREL_ADD"}, {37, "R_RISCV_SUB8"}, {38, "R_RISCV_SUB16"},
      {39, "R_RISCV_SUB32"}, {40, "R_RISCV_SUB64"}, {44, "R_RISCV_RVC_BRANCH"}, {45, "R_RISCV_RVC_JUMP"},
      {46, "R_RISCV_RVC_LUI"}, {52, "R_RISCV_SUB6"}, {53, "R_RISCV_SET6"}, {54, "R_RISCV_SET8"}, {55, "R_RISCV_SET16"},
      {56, "R_RISCV_SET32"}, {57, "R_RISCV_32_PCREL"}};
  static const std::map<uint32_t, const char*> avr = {
      {1, "R_AVR_32"}, {2, "R_AVR_7_PCREL"}, {3, "R_AVR_13_PCREL"}, {4, "R_AVR_16"}, {5, "R_AVR_16_PM"},
      {6, "R_AVR_LO8_LDI"}, {7, "R_AVR_HI8_LDI"}, {8, "R_AVR_HH8_LDI"}, {12, "R_AVR_LO8_LDI_PM"},
      {13, "R_AVR_HI8_LDI_PM"}, {14, "R_AVR_HH8_LDI_PM"}, {18, "R_AVR_CALL"}, {19, "R_AVR_LDI"}, {20, "R_AVR_6"},
      {21, "R_AVR_6_ADIW"}, {24, "R_AVR_LO8_LDI_GS"}, {25, "R_AVR_HI8_LDI_GS"}, {26, "R_AVR_8"}, {30, "R_AVR_DIFF8"},
      {31, "R_AVR_DIFF16"}, {32, "R_AVR_DIFF32"}, {34, "R_AVR_PORT6"}, {35, "R_AVR_PORT5"}, {36, "R_AVR_32_PCREL"}};
  if (machine == EM_RISCV || machine == EM_AVR) {
    const auto& names = machine == EM_RISCV ? riscv : avr;
    auto it = names.find(type);
    return it != names.end() ? it->second : "relocation";
  }
  static const std::map<uint32_t, const char*> names = {
      {257, "ABS64"}, {258, "ABS32"}, {259, "ABS16"}, {260, "PREL64"}, {261, "PREL32"}, {262, "PREL16"},
      {263, "MOVW_UABS_G0"}, {264, "MOVW_UABS_G0_NC"}, {265, "MOVW_UABS_G1"}, {266, "MOVW_UABS_G1_NC"},
      {267, "MOVW_UABS_G2"}, {268, "MOVW_UABS_G2_NC"}, {269, "MOVW_UABS_G3"}, {273, "LD_PREL_LO19"},
      {274, "ADR_PREL_LO21"}, {275, "ADR_PREL_PG_HI21"}, {276, "ADR_PREL_PG_HI21_NC"}, {277, "ADD_ABS_LO12_NC"},
      {278, "LDST8_ABS_LO12_NC"}, {279, "TSTBR14"}, {280, "CONDBR19"}, {282, "JUMP26"}, {283, "CALL26"},
      {284, "LDST16_ABS_LO12_NC"}, {285, "LDST32_ABS_LO12_NC"}, {286, "LDST64_ABS_LO12_NC"},
      {299, "LDST128_ABS_LO12_NC"}, {311, "ADR_GOT_PAGE"}, {312, "LD64_GOT_LO12_NC"}, {314, "PLT32"},
      {541, "TLSIE_ADR_GOTTPREL_PAGE21"}, {542, "TLSIE_LD64_GOTTPREL_LO12_NC"}, {549, "TLSLE_ADD_TPREL_HI12"},
      {551, "TLSLE_ADD_TPREL_LO12_NC"}, {562, "TLSDESC_ADR_PAGE21"}, {563, "TLSDESC_LD64_LO12"},
      {564, "TLSDESC_ADD_LO12"}, {569, "TLSDESC_CALL"}};
  auto it = names.find(type);
  return it != names.end() ? it->second : "relocation";
}

// Which values of a target the fields must agree on: one name per way a field reaches it.
const char* form_of(uint16_t machine, uint32_t type) {
  // Xtensa: TLS words hold offsets, the other forms addresses.
  if (machine == EM_XTENSA) return type >= 50 && type <= 53 ? "tp" : "direct";
  // x86: the instruction tells the form (the verdict names it); the rest reach the target directly.
  if (machine == EM_X86_64 || machine == EM_386) return "direct";
  if (machine == EM_ARM) {
    switch (type) {
      case armr::GOT_BREL: case armr::GOT_PREL: case armr::GOT_ABS: return "got";
      case armr::TLS_IE32: return "ie";
      case armr::TLS_GD32: return "gd";
      case armr::TLS_LDM32: return "ldm";
      case armr::TLS_LDO32: return "dtp";
      case armr::TLS_LE32: return "tp";
      case armr::TLS_GOTDESC: return "desc";
      default: return "direct";
    }
  }
  if (machine == EM_RISCV) {
    if (type == 20) return "got";
    if (type == 21) return "ie";
    if (type == 22) return "gd";
    if (type >= 29 && type <= 31) return "tp";
    return "direct";
  }
  if (machine == EM_AVR) {
    // A far code address may be its stub's.
    if (type == 5 || type == 24 || type == 25) return "stub";
    return "direct";
  }
  if (type == 309 || type == 311 || type == 312 || type == 313) return "got";
  if (type == 541 || type == 542 || type == 543) return "ie";
  if (type >= 560 && type <= 569) return "desc";
  if (type >= 512 && type <= 573) return "tp";
  return "direct";
}

// The width of the field an x86 REL entry keeps its addend in.
unsigned x86_addend_size(uint16_t machine, uint32_t type) {
  if (machine == EM_386) {
    if (type == 20 || type == 21) return 2;  // R_386_16, R_386_PC16
    if (type == 22 || type == 23) return 1;  // R_386_8, R_386_PC8
    return 4;
  }
  if (type == 1 || type == 17 || type == 18 || type == 24 || type == 25 || type == 29) return 8;
  if (type == 12 || type == 13) return 2;
  if (type == 14 || type == 15) return 1;
  return 4;
}

// The addend a REL entry leaves in its field: ARM's, read as the field's value; x86's, the field's bytes as a signed
// number.
std::optional<int64_t> in_place_addend(const elf_file& f, const elf_section& s, const elf_rela& r) {
  if (f.x86()) {
    const unsigned size = x86_addend_size(f.machine, r.type);
    if (s.type == SHT_NOBITS || r.offset > s.size || size > s.size - r.offset) return std::nullopt;
    return sign_extend(f.read(s.offset + r.offset, size), 8 * size);
  }
  if (f.machine != EM_ARM) return std::nullopt;
  const unsigned size = armr::field_size(r.type);
  if (s.type == SHT_NOBITS || r.offset > s.size || size > s.size - r.offset) return std::nullopt;
  const uint64_t at = s.offset + r.offset;
  const uint64_t bits = armr::is_thumb32(r.type) ? f.read_code(at, 2) << 16 | f.read_code(at + 2, 2) : f.read_code(at, size);
  return armr::field_value(r.type, static_cast<uint32_t>(bits));
}

struct input_file {
  elf_file f;
  std::vector<const placed_section*> place;  // by section index: null when discarded or merged
};

// Which placed record stands for each section of an input: by section number where the placement has it,
// otherwise by name (and size, when one name has several sections).
void match_sections(input_file& in, const std::vector<placed_section>& placed) {
  in.place.assign(in.f.sections.size(), nullptr);
  std::vector<bool> taken(placed.size(), false);
  for (size_t i = 0; i < in.f.sections.size(); ++i)
    for (size_t k = 0; k < placed.size(); ++k)
      if (placed[k].index == i && placed[k].index != 0) {
        in.place[i] = &placed[k];
        taken[k] = true;
      }
  for (size_t i = 0; i < in.f.sections.size(); ++i) {
    const elf_section& s = in.f.sections[i];
    if (in.place[i] != nullptr || (s.flags & SHF_ALLOC) == 0) continue;
    size_t chosen = placed.size();
    for (size_t k = 0; k < placed.size(); ++k) {
      if (taken[k] || placed[k].index != 0 || placed[k].name != s.name) continue;
      bool whole = placed[k].pieces.size() == 1 && placed[k].pieces[0].offset == 0;
      if (chosen == placed.size() || (whole && placed[k].pieces[0].size == s.size)) chosen = k;
      if (whole && placed[k].pieces[0].size == s.size) break;
    }
    if (chosen == placed.size()) continue;
    taken[chosen] = true;
    in.place[i] = &placed[chosen];
  }
}

// The output address of an offset in a placed section: in the piece that holds it, or past the end of a section
// placed whole.
std::optional<uint64_t> address_in(const placed_section* p, int64_t offset) {
  if (p == nullptr || p->pieces.empty()) return std::nullopt;
  for (const piece& c : p->pieces)
    if (offset >= static_cast<int64_t>(c.offset) && static_cast<uint64_t>(offset) - c.offset < c.size)
      return c.address + (static_cast<uint64_t>(offset) - c.offset);
  if (p->pieces.size() == 1 && p->pieces[0].offset == 0) return p->pieces[0].address + static_cast<uint64_t>(offset);
  // Relaxation deleted bytes: an offset among them, or at the end, stands where the next kept byte went.
  if (p->shrunk && offset >= 0) {
    const piece* next = nullptr;
    for (const piece& c : p->pieces)
      if (c.offset >= static_cast<uint64_t>(offset) && (next == nullptr || c.offset < next->offset)) next = &c;
    if (next != nullptr) return next->address;
    const piece& last = *std::max_element(p->pieces.begin(), p->pieces.end(),
                                          [](const piece& a, const piece& b) { return a.offset < b.offset; });
    if (static_cast<uint64_t>(offset) >= last.offset + last.size) return last.address + last.size;
  }
  return std::nullopt;
}

// Whether an input offset lies in bytes the link kept.
bool kept(const placed_section* p, uint64_t offset) {
  if (p == nullptr || p->pieces.empty()) return false;
  if (p->pieces.size() == 1 && p->pieces[0].offset == 0 && !p->shrunk) return true;
  return std::any_of(p->pieces.begin(), p->pieces.end(),
                     [&](const piece& c) { return offset >= c.offset && offset - c.offset < c.size; });
}

// The bytes of the entity at an offset of a mergeable section: to the end of its string, or of its constant.
std::vector<uint8_t> entity_at(const elf_file& f, const elf_section& s, uint64_t offset) {
  std::vector<uint8_t> bytes = f.contents(s);
  const uint64_t unit = std::max<uint64_t>(s.entsize, 1);
  if (offset >= bytes.size()) return {};
  uint64_t end = offset;
  if ((s.flags & SHF_STRINGS) != 0) {
    for (end = offset; end + unit <= bytes.size(); end += unit)
      if (std::all_of(&bytes[end], &bytes[end] + unit, [](uint8_t b) { return b == 0; })) break;
    end = std::min<uint64_t>(end + unit, bytes.size());
  } else {
    end = std::min<uint64_t>((offset / unit + 1) * unit, bytes.size());
  }
  return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(end));
}

// Short strings ("0", "") may stand in many places of the output; any of them will do, up to a bound.
constexpr size_t max_candidates = 1 << 16;

class run {
 public:
  run(const output_image& o, result& r) : out_(o), result_(r), checker_(o) {}
  void input(const std::string& name, const std::vector<placed_section>& placed);

 private:
  // The candidate values of a relocation's target; false with the reason when it has none to check.
  bool resolve(const input_file& in, const elf_rela& r, target& t, std::string& why);
  bool resolve_symbol(const input_file& in, const elf_rela& r, target& t, std::string& why);
  // A RISC-V %pcrel_lo: the relocation of the AUIPC its label marks, resolved into the target's hi fields.
  bool pair_pcrel_lo(const input_file& in, const elf_rela& r, target& t, std::string& key);
  // An AVR label difference: the field against the new distance between its ends.
  checker::verdict avr_difference(const input_file& in, const elf_rela& r, uint64_t place, const elf_section& s);
  std::vector<uint64_t> merged_candidates(const elf_file& f, const elf_section& s, uint64_t offset);
  // Counts the field right or wrong (a wrong one reported); whether it was right.
  bool tally(const std::string& where, const std::string& key, const elf_rela& r, const std::string& name,
             const target& t, const checker::verdict& v);
  // The Xtensa forms the generic walk cannot place: differences between two labels, long calls the linker
  // contracted, and literal loads whose literal went into an identical one. True when the relocation was counted.
  bool xtensa_special(const input_file& in, const elf_section& s, const placed_section* p, const elf_rela& r,
                      const std::string& name, const std::string& site);
  void unchecked(const std::string& why) { ++result_.unchecked[why]; }
  void unchecked(const std::string& why, const std::string& example) {
    if (result_.unchecked[why]++ == 0) result_.unchecked_example[why] = example;
  }

  const output_image& out_;
  result& result_;
  checker checker_;
  std::map<std::string, std::vector<uint64_t>> agreed_;  // by target and form: the values every field agreed on
  std::map<std::string, std::vector<uint64_t>> found_;  // by the bytes sought
  std::map<std::string, std::vector<uint8_t>> archives_;
};

std::vector<uint64_t> run::merged_candidates(const elf_file& f, const elf_section& s, uint64_t offset) {
  std::vector<uint8_t> bytes = entity_at(f, s, offset);
  const std::string key(bytes.begin(), bytes.end());
  auto it = found_.find(key);
  if (it != found_.end()) return it->second;
  std::vector<uint64_t> at;
  // Merged contents are read-only data.
  for (const elf_section* o : out_.allocated) {
    if ((o->flags & 0x4) != 0 || (o->flags & 0x1) != 0) continue;  // SHF_EXECINSTR, SHF_WRITE
    const uint8_t* begin = &out_.f.bytes[o->offset];
    const uint8_t* end = begin + o->size;
    for (const uint8_t* q = begin; (q = std::search(q, end, bytes.begin(), bytes.end())) != end && at.size() <= max_candidates;
         ++q)
      at.push_back(o->address + static_cast<uint64_t>(q - begin));
  }
  return found_[key] = at;
}

// The x86 relocations whose addend counts the distance from the field to the end of its instruction rather than
// anything of the target: the target is the symbol itself (a GOT slot's contents, a TLS offset), the addend goes
// with the place.
bool addend_with_place(uint16_t machine, uint32_t type) {
  if (machine == EM_X86_64)
    return type == 9 || type == 41 || type == 42 || type == 19 || type == 20 || type == 22 || type == 34;
  if (machine == EM_386)
    return type == 3 || type == 43 || type == 15 || type == 16 || type == 18 || type == 19 || type == 33 || type == 39;
  return false;
}

bool run::resolve(const input_file& in, const elf_rela& r, target& t, std::string& why) {
  t.addend = r.addend;
  if (!resolve_symbol(in, r, t, why)) return false;
  // A 32-bit output's addresses and offsets wrap at 32 bits.
  if (!out_.f.wide)
    for (auto* values : {&t.addresses, &t.tp_offsets, &t.dtp_offsets})
      for (uint64_t& v : *values) v = low32(v);
  return true;
}

bool run::resolve_symbol(const input_file& in, const elf_rela& reloc, target& t, std::string& why) {
  const elf_file& f = in.f;
  elf_rela r = reloc;
  if (addend_with_place(f.machine, r.type)) r.addend = 0;
  if (r.symbol >= f.symbols.size()) {
    why = "symbol index past the symbol table";
    return false;
  }
  const elf_symbol& y = f.symbols[r.symbol];
  t.symbol = y.name;
  t.tls = y.type == STT_TLS;
  t.function = y.type == STT_FUNC;
  t.global = y.bind != STB_LOCAL;
  auto tp_from_addresses = [&]() {
    if (!t.tls || !out_.tls_offset_base()) return;
    for (uint64_t a : t.addresses) {
      t.tp_offsets.push_back(a - out_.f.tls_address + *out_.tls_offset_base());
      t.dtp_offsets.push_back(a - out_.f.tls_address);
    }
  };
  // A symbol of this input: its section's place, or the output's copies of the bytes it names in merged contents
  // (a named symbol's own bytes, the addend added after).
  auto from_section = [&](uint16_t shndx, uint64_t offset, uint64_t addend) -> bool {
    if (shndx == SHN_ABS) {
      t.addresses.push_back(offset + addend);
      return true;
    }
    if (shndx == SHN_UNDEF || shndx >= f.sections.size()) {
      why = "symbol without a section";
      return false;
    }
    const elf_section& s = f.sections[shndx];
    if ((s.flags & SHF_ALLOC) == 0) {
      why = "target not allocated";
      return false;
    }
    if ((s.flags & SHF_MERGE) != 0 && (in.place[shndx] == nullptr || in.place[shndx]->pieces.empty())) {
      t.addresses = merged_candidates(f, s, offset);
      if (t.addresses.size() > max_candidates) {
        why = "target bytes too common";
        return false;
      }
      if (t.addresses.empty()) t.addresses.push_back(~uint64_t{0});  // nowhere: every field is wrong
      for (uint64_t& a : t.addresses) a += addend;
      if (s.flags & 0x400) tp_from_addresses();
      return true;
    }
    auto a = address_in(in.place[shndx], static_cast<int64_t>(offset + addend));
    if (!a) {
      why = "target in a discarded section";
      return false;
    }
    t.addresses.push_back(*a);
    if ((s.flags & 0x400) != 0) t.tls = true;  // SHF_TLS
    tp_from_addresses();
    return true;
  };
  if (r.symbol == 0) {
    t.addresses.push_back(static_cast<uint64_t>(r.addend));
    return true;
  }
  if (y.bind == STB_LOCAL) {
    if (y.type == STT_SECTION ? !from_section(y.shndx, static_cast<uint64_t>(r.addend), 0)
                              : !from_section(y.shndx, y.value, static_cast<uint64_t>(r.addend)))
      return false;
    // A local indirect function is reached through its PLT entry.
    if (y.type == STT_INDIRECT_FUNCTION && !t.addresses.empty()) {
      t.resolver = t.addresses[0];
      for (uint64_t entry : checker_.indirect_entries(t.addresses[0] - static_cast<uint64_t>(r.addend)))
        t.addresses.push_back(entry + static_cast<uint64_t>(r.addend));
    }
    return true;
  }
  // A global: the output's definition of the name.
  if (auto g = out_.globals.find(y.name); g != out_.globals.end() && g->second->shndx != SHN_UNDEF) {
    const elf_symbol& d = *g->second;
    t.function = d.type == STT_FUNC;
    if (d.type == STT_TLS) {
      t.tls = true;
      if (out_.tls_offset_base()) t.tp_offsets.push_back(d.value + static_cast<uint64_t>(r.addend) + *out_.tls_offset_base());
      t.dtp_offsets.push_back(d.value + static_cast<uint64_t>(r.addend));
      t.addresses.push_back(out_.f.tls_address + d.value + static_cast<uint64_t>(r.addend));
    } else {
      t.addresses.push_back(d.value + static_cast<uint64_t>(r.addend));
      // An indirect function: its resolver's answer fills the slot of a PLT entry that stands for it.
      if (d.type == STT_INDIRECT_FUNCTION) {
        t.resolver = d.value + static_cast<uint64_t>(r.addend);
        for (uint64_t entry : checker_.indirect_entries(d.value))
          t.addresses.push_back(entry + static_cast<uint64_t>(r.addend));
      }
    }
    return true;
  }
  // Hidden in the output: a definition of this input, or the output's one local of that name.
  if (y.shndx != SHN_UNDEF && y.shndx != SHN_COMMON) return from_section(y.shndx, y.value, static_cast<uint64_t>(r.addend));
  if (out_.locals.count(y.name) == 1) {
    t.addresses.push_back(out_.locals.find(y.name)->second->value + static_cast<uint64_t>(r.addend));
    return true;
  }
  t.undefined = true;
  t.weak_undefined = y.bind == 2 && out_.dynamic.count(y.name) == 0;  // STB_WEAK
  if (!t.weak_undefined && out_.dynamic.count(y.name) == 0) {
    why = "symbol missing from the output";
    return false;
  }
  // Another module's symbol: bound at run time; the addend goes with the binding. A function whose address an
  // executable takes has its PLT entry for an address, the value of its undefined dynamic symbol.
  t.addresses.push_back(static_cast<uint64_t>(r.addend));
  if (auto d = out_.dynamic.find(y.name); d != out_.dynamic.end() && d->second->shndx == SHN_UNDEF && d->second->value != 0)
    t.addresses.push_back(d->second->value + static_cast<uint64_t>(r.addend));
  return true;
}

bool run::tally(const std::string& where, const std::string& key, const elf_rela& r, const std::string& name,
                const target& t, const checker::verdict& v) {
  bool right = v.right_without_address;
  if (!right && !v.agreeing.empty()) {
    auto [it, fresh] = agreed_.emplace(key, v.agreeing);
    if (!fresh) {
      std::vector<uint64_t> both;
      for (uint64_t a : it->second)
        if (std::find(v.agreeing.begin(), v.agreeing.end(), a) != v.agreeing.end()) both.push_back(a);
      right = !both.empty();
      if (right) it->second = both;
    } else {
      right = true;
    }
  }
  if (right) {
    ++result_.right;
    return true;
  }
  ++result_.wrong;
  if (result_.wrong_fields.size() >= 20) return false;
  char text[96];
  std::string expected;
  const auto& values = t.tp_offsets.empty() ? t.addresses : t.tp_offsets;
  for (size_t i = 0; i < values.size() && i < 3; ++i) {
    std::snprintf(text, sizeof text, "%s%#llx", i == 0 ? "" : " or ", static_cast<unsigned long long>(values[i]));
    expected += text;
  }
  std::snprintf(text, sizeof text, "%+lld", static_cast<long long>(r.addend));
  result_.wrong_fields.push_back(where + ": " + type_name(out_.f.machine, r.type) + " (" + std::to_string(r.type) + ") against `" +
                                 name + "'" + text + ": the field holds " + v.found + ", the target is " + expected);
  return false;
}

bool run::pair_pcrel_lo(const input_file& in, const elf_rela& r, target& t, std::string& key) {
  const elf_file& f = in.f;
  if (r.symbol >= f.symbols.size()) return false;
  const elf_symbol& label = f.symbols[r.symbol];
  if (label.shndx == SHN_UNDEF || label.shndx >= f.sections.size()) return false;
  const uint64_t at = label.type == STT_SECTION ? 0 : label.value;
  for (const elf_section& rs : f.sections) {
    if (rs.type != SHT_RELA || rs.info != label.shndx) continue;
    for (const elf_rela& hi : relocations_of(f, rs)) {
      if (hi.offset != at || hi.type < 20 || hi.type > 23) continue;
      auto resolved = std::make_shared<target>();
      std::string why;
      if (!resolve(in, hi, *resolved, why)) return false;
      t.hi = resolved;
      t.hi_type = hi.type;
      t.lo_addend = r.addend;
      const placed_section* p = in.place[label.shndx];
      if (kept(p, at)) t.hi_place = address_in(p, static_cast<int64_t>(at));
      t.addresses = resolved->addresses;
      t.tp_offsets = resolved->tp_offsets;
      key = std::to_string(hi.symbol) + "/" + std::to_string(hi.addend) + "/" + form_of(out_.f.machine, hi.type);
      return true;
    }
  }
  return false;
}

checker::verdict run::avr_difference(const input_file& in, const elf_rela& r, uint64_t place, const elf_section& s) {
  checker::verdict v;
  const elf_file& f = in.f;
  const unsigned bytes = r.type == 30 ? 1 : r.type == 31 ? 2 : 4;
  const elf_symbol& y = f.symbols[r.symbol];
  if (y.shndx == SHN_UNDEF || y.shndx >= f.sections.size()) {
    v.unchecked = "label difference without its section";
    return v;
  }
  // The field holds the distance from the other end to the symbol's end, both in the symbol's section.
  const std::vector<uint8_t> contents = f.contents(s);
  if (r.offset > contents.size() || bytes > contents.size() - r.offset) {
    v.unchecked = "place outside the input's contents";
    return v;
  }
  uint64_t stored = 0;
  for (unsigned i = 0; i < bytes; ++i) stored |= uint64_t{contents[r.offset + i]} << (8 * i);
  const int64_t distance = sign_extend(stored, 8 * bytes);
  const uint64_t end = (y.type == STT_SECTION ? 0 : y.value) + static_cast<uint64_t>(r.addend);
  const uint64_t start = end - static_cast<uint64_t>(distance);
  auto new_end = address_in(in.place[y.shndx], static_cast<int64_t>(end));
  auto new_start = address_in(in.place[y.shndx], static_cast<int64_t>(start));
  auto w = out_.word(place, bytes);
  if (!new_end || !new_start || !w) {
    v.unchecked = "label difference outside its section";
    return v;
  }
  const uint64_t mask = bytes == 4 ? 0xffffffff : (uint64_t{1} << (8 * bytes)) - 1;
  char text[64];
  std::snprintf(text, sizeof text, "%#llx for %#llx", static_cast<unsigned long long>(*w),
                static_cast<unsigned long long>((*new_end - *new_start) & mask));
  v.found = text;
  v.right_without_address = ((*new_end - *new_start) & mask) == *w;
  return v;
}

// An offset of a placed section, also the end of its last piece.
std::optional<uint64_t> address_or_end(const placed_section* p, uint64_t offset) {
  if (auto a = address_in(p, static_cast<int64_t>(offset))) return a;
  if (p != nullptr)
    for (const piece& c : p->pieces)
      if (c.offset + c.size == offset) return c.address + c.size;
  return std::nullopt;
}

bool run::xtensa_special(const input_file& in, const elf_section& s, const placed_section* p, const elf_rela& r,
                         const std::string& name, const std::string& site) {
  const elf_file& f = in.f;
  const bool diff = (r.type >= 17 && r.type <= 19) || (r.type >= 57 && r.type <= 62);
  const bool expand = r.type == 11 || r.type == 12;
  const bool operand = (r.type >= 8 && r.type <= 10) || (r.type >= 20 && r.type <= 34);
  if (!diff && !expand && !operand) return false;
  if (r.symbol >= f.symbols.size()) return false;
  const elf_symbol& y = f.symbols[r.symbol];
  // Differences name no address of their symbol: each stands alone.
  const std::string form = diff ? "/difference/" + std::to_string(r.offset) : "";
  auto report = [&](const target& t, const checker::verdict& v, uint64_t place) {
    if (!v.unchecked.empty()) {
      unchecked(v.unchecked, site);
      return;
    }
    char where[64];
    std::snprintf(where, sizeof where, "+%#llx at %#llx", static_cast<unsigned long long>(r.offset),
                  static_cast<unsigned long long>(place));
    tally(name + "(" + s.name + where + ")",
          name + "/" + std::to_string(r.symbol) + "/" + std::to_string(r.addend) + form, r, y.name, t, v);
  };
  auto mapped = [&](uint64_t offset) {
    return p != nullptr && std::any_of(p->pieces.begin(), p->pieces.end(), [&](const piece& c) {
      return offset >= c.offset && offset - c.offset < c.size;
    });
  };
  if (diff) {
    // The field holds the distance from the symbol to a second label; both moved with the code between them.
    const unsigned width = r.type == 17 || r.type == 57 || r.type == 60 ? 1 : r.type == 18 || r.type == 58 || r.type == 61 ? 2 : 4;
    if (!mapped(r.offset) || y.bind != STB_LOCAL || y.shndx >= f.sections.size() || r.offset + width > s.size) return false;
    const uint64_t mask = width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
    uint64_t old = f.read(s.offset + r.offset, width);
    if (r.type <= 19) old = static_cast<uint64_t>(sign_extend(old, 8 * width));
    else if (r.type >= 60 && old != 0) old |= ~mask;
    const uint64_t base = (y.type == STT_SECTION ? 0 : y.value) + static_cast<uint64_t>(r.addend);
    auto from = address_or_end(in.place[y.shndx], base), to = address_or_end(in.place[y.shndx], base + old);
    ++result_.relocations;
    if (!from || !to) {
      unchecked("difference to a removed place", site);
      return true;
    }
    const uint64_t place = *address_in(p, static_cast<int64_t>(r.offset));
    auto w = out_.word(place, width);
    target t;
    t.addresses.push_back((*to - *from) & mask);
    checker::verdict v;
    v.found = w ? "difference " + std::to_string(*w) : "nothing";
    if (w && *w == t.addresses[0]) v.agreeing = t.addresses;
    report(t, v, place);
    return true;
  }
  if (expand) {
    if (mapped(r.offset)) return false;
    // The long call lost its load: its call is 3 bytes on.
    auto call = address_in(p, static_cast<int64_t>(r.offset + 3));
    if (!call || !mapped(r.offset + 3)) return false;
    ++result_.relocations;
    target t;
    std::string why;
    if (!resolve(in, r, t, why)) {
      unchecked(why, site);
      return true;
    }
    report(t, checker_.xtensa_call_at(*call, t), *call);
    return true;
  }
  // A literal load whose literal was removed: the literal it loads now must hold the same value.
  if (!mapped(r.offset) || y.bind != STB_LOCAL || y.shndx >= f.sections.size()) return false;
  const uint64_t literal = (y.type == STT_SECTION ? 0 : y.value) + static_cast<uint64_t>(r.addend);
  const placed_section* pool = in.place[y.shndx];
  // A pool all of whose literals went has no pieces left.
  if (pool == nullptr || address_in(pool, static_cast<int64_t>(literal))) return false;
  const elf_section& ps = f.sections[y.shndx];
  if (literal + 4 > ps.size || ps.type == SHT_NOBITS) return false;
  const uint64_t word = f.read(ps.offset + literal, 4);
  std::vector<uint64_t> values;
  std::string bound;  // the symbol a dynamic relocation of the literal binds it to
  bool relocated = false;
  for (const elf_section& rs : f.sections) {
    if (rs.type != SHT_RELA || rs.info != y.shndx) continue;
    for (const elf_rela& lr : relocations_of(f, rs)) {
      if (lr.offset != literal || lr.type == 0) continue;
      relocated = true;
      target lt;
      std::string why;
      if ((lr.type != 1 && lr.type != 6) || !resolve(in, lr, lt, why)) return false;
      for (uint64_t a : lt.addresses) values.push_back((a + word) & 0xffffffff);
      if (lt.undefined) bound = lt.symbol;
    }
  }
  if (!relocated) values.push_back(word);
  ++result_.relocations;
  const uint64_t place = *address_in(p, static_cast<int64_t>(r.offset));
  target t;
  t.addresses = values;
  report(t, checker_.xtensa_literal_holds(place, values, bound), place);
  return true;
}

void run::input(const std::string& name, const std::vector<placed_section>& placed) {
  auto bytes = input_bytes(name, archives_);
  if (!bytes) {
    result_.error = "cannot read input " + name;
    return;
  }
  input_file in;
  in.f.bytes = std::move(*bytes);
  if (std::string why = parse_elf(in.f); !why.empty()) {
    unchecked("input " + why);
    return;
  }
  match_sections(in, placed);
  for (const elf_section& rs : in.f.sections) {
    if ((rs.type != SHT_RELA && rs.type != SHT_REL) || rs.info >= in.f.sections.size()) continue;
    const elf_section& s = in.f.sections[rs.info];
    // Debugging information and other sections without addresses are outside what the program runs.
    if ((s.flags & SHF_ALLOC) == 0) {
      const uint64_t n = rs.size / relocation_size(in.f, rs);
      if (n != 0) result_.unchecked["in a non-allocated section"] += n;
      continue;
    }
    const placed_section* p = in.place[rs.info];
    std::vector<elf_rela> relocs = relocations_of(in.f, rs);
    // RISC-V label differences: an ADD, or a SET with a SUB at its place, waits for that SUB.
    auto is_sub = [&](uint32_t type) { return out_.f.machine == EM_RISCV && ((type >= 37 && type <= 40) || type == 52); };
    std::set<uint64_t> sub_places;
    for (const elf_rela& r : relocs)
      if (is_sub(r.type)) sub_places.insert(r.offset);
    struct first_half {
      target t;
      bool set;
      std::string site;
    };
    std::map<uint64_t, first_half> pending;
    for (elf_rela& r : relocs) {
      if (r.type == 0) continue;
      // RISC-V alignment and relaxation marks have no field.
      if (out_.f.machine == EM_RISCV && (r.type == 43 || r.type == 51)) continue;
      char offset[32];
      std::snprintf(offset, sizeof offset, "+%#llx", static_cast<unsigned long long>(r.offset));
      const std::string site = name + "(" + s.name + offset + ")";
      if (p == nullptr || p->pieces.empty()) {
        unchecked("in a discarded section", site);
        continue;
      }
      if (in.f.machine == EM_XTENSA && xtensa_special(in, s, p, r, name, site)) continue;
      auto place = address_in(p, static_cast<int64_t>(r.offset));
      if (!place || !kept(p, r.offset)) {
        unchecked(p->shrunk ? "in bytes relaxation deleted" : "in a removed piece", site);
        continue;
      }
      ++result_.relocations;
      if (r.in_place) {
        auto a = in_place_addend(in.f, s, r);
        if (!a) {
          unchecked("in-place addend of relocation type " + std::to_string(r.type) + " not read", site);
          continue;
        }
        r.addend = *a;
      }
      target t;
      std::string why, key;
      const bool resolved = resolve(in, r, t, why);
      if (out_.f.machine == EM_RISCV && (r.type == 24 || r.type == 25)) {
        if (!pair_pcrel_lo(in, r, t, key)) {
          unchecked("%pcrel_lo without its %pcrel_hi", site);
          continue;
        }
      } else if (!resolved) {
        // A hostile input's relocation may name a symbol its table does not have (or have no table).
        const std::string against = r.symbol < in.f.symbols.size() ? in.f.symbols[r.symbol].name
                                                                     : "symbol " + std::to_string(r.symbol);
        unchecked(why, site + " against `" + against + "'");
        continue;
      }
      const bool paired_key = !key.empty();
      if (!paired_key) key = std::to_string(r.symbol) + "/" + std::to_string(r.addend) + "/" + form_of(out_.f.machine, r.type);
      char where[64];
      std::snprintf(where, sizeof where, "+%#llx at %#llx", static_cast<unsigned long long>(r.offset),
                    static_cast<unsigned long long>(*place));
      if (r.symbol >= in.f.symbols.size()) {
        unchecked("symbol index past the symbol table", site);
        continue;
      }
      const elf_symbol& y = in.f.symbols[r.symbol];
      std::string symbol_name = y.type == STT_SECTION && y.shndx < in.f.sections.size() ? in.f.sections[y.shndx].name : y.name;
      const std::string at = name + "(" + s.name + where + ")";
      if (out_.f.machine == EM_RISCV && ((r.type >= 33 && r.type <= 36) || (r.type >= 53 && r.type <= 56 && sub_places.count(r.offset)))) {
        pending[r.offset] = {t, r.type >= 53, site};
        continue;
      }
      checker::verdict v;
      bool pair = false;
      if (is_sub(r.type)) {
        auto first = pending.find(r.offset);
        if (first == pending.end()) {
          unchecked("SUB without its ADD or SET", site);
          continue;
        }
        const unsigned size = r.type == 52 ? 1 : 1u << (r.type - 37);
        const uint64_t mask = r.type == 52 ? 0x3f : size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
        const std::vector<uint8_t> contents = in.f.contents(s);
        uint64_t original = 0;
        for (unsigned i = 0; i < size && r.offset + i < contents.size(); ++i)
          original |= uint64_t{contents[r.offset + i]} << (8 * i);
        // A SET writes its value over the field; an ADD adds to what the input held.
        v = checker_.difference(*place, size, mask, first->second.set ? original & ~mask : original, first->second.t, t);
        pending.erase(first);
        pair = true;
      } else if (out_.f.machine == EM_AVR && r.type >= 30 && r.type <= 32) {
        v = avr_difference(in, r, *place, s);
      } else {
        v = checker_.field(r.type, *place, t);
      }
      if (!v.unchecked.empty()) {
        unchecked(v.unchecked, site);
        if (pair) unchecked(v.unchecked, site);
        continue;
      }
      // A form the check names itself (what an x86 linker made of a GOT load, say) keys the relocation in its place.
      const std::string own_key = v.form != nullptr && !paired_key
                                      ? std::to_string(r.symbol) + "/" + std::to_string(r.addend) + "/" + v.form
                                      : key;
      const bool right = tally(at, name + "/" + own_key, r, symbol_name, t, v);
      if (pair) ++(right ? result_.right : result_.wrong);
    }
    for (const auto& [offset, first] : pending) unchecked("ADD or SET without its SUB", first.site);
  }
}

}  // namespace

placed_section& placement::add(const std::string& input, const std::string& section, uint32_t index) {
  std::vector<placed_section>& sections = inputs[input];
  sections.push_back({section, index, {}});
  return sections.back();
}

placement placement_from_lld_map(const std::string& map) {
  // Lines: VMA LMA Size Align, then the output section, an input section "file:(name)" or "file:(name+0xoff)"
  // eight columns further in, or a symbol further still.
  placement out;
  std::istringstream lines(map);
  size_t output_column = std::string::npos;
  // Pieces of one section gather in one record, kept by its place in its input's list (which grows).
  std::map<std::pair<std::string, std::string>, size_t> pieces_of;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string vma, lma, size, align, rest;
    if (!(words >> vma >> lma >> size >> align >> rest) || vma == "VMA") continue;
    const size_t column = line.find(rest, line.find(align) + align.size());
    if (output_column == std::string::npos || column < output_column) output_column = column;
    if (column != output_column + 8) continue;
    std::string in_section = line.substr(column);
    size_t open = in_section.rfind(":(");
    if (open == std::string::npos || in_section.back() != ')' || in_section.rfind("<internal>", 0) == 0) continue;
    std::string file = in_section.substr(0, open), name = in_section.substr(open + 2, in_section.size() - open - 3);
    const uint64_t address = std::strtoull(vma.c_str(), nullptr, 16), bytes = std::strtoull(size.c_str(), nullptr, 16);
    size_t plus = name.find("+0x");
    if (plus == std::string::npos) {
      out.add(file, name, 0).pieces.push_back({0, bytes, address});
      continue;
    }
    const uint64_t offset = std::strtoull(name.c_str() + plus + 1, nullptr, 16);
    name.resize(plus);
    auto [it, fresh] = pieces_of.emplace(std::pair{file, name}, 0);
    if (fresh) {
      out.add(file, name, 0);
      it->second = out.inputs[file].size() - 1;
    }
    out.inputs[file][it->second].pieces.push_back({offset, bytes, address});
  }
  return out;
}

placement placement_from_lld_link_map(const std::string& map, uint64_t image_base) {
  // Lines: address (from the image base), size and alignment, then the output section, an input section
  // "file:(name)" eight columns further in, or a symbol further still.
  placement out;
  std::istringstream lines(map);
  size_t output_column = std::string::npos;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string address, size, align, rest;
    if (!(words >> address >> size >> align >> rest) || address == "Address") continue;
    const size_t column = line.find(rest, line.find(align) + align.size());
    if (output_column == std::string::npos || column < output_column) output_column = column;
    if (column != output_column + 8) continue;
    std::string in_section = line.substr(column);
    size_t open = in_section.rfind(":(");
    if (open == std::string::npos || in_section.back() != ')') continue;
    std::string file = in_section.substr(0, open), name = in_section.substr(open + 2, in_section.size() - open - 3);
    out.add(file, name, 0).pieces.push_back(
        {0, std::strtoull(size.c_str(), nullptr, 16), image_base + std::strtoull(address.c_str(), nullptr, 16)});
  }
  return out;
}

std::string result::summary() const {
  std::string s = std::to_string(relocations) + " relocations, " + std::to_string(right) + " right, " +
                  std::to_string(wrong) + " wrong";
  for (const auto& [why, n] : unchecked) {
    s += "; " + std::to_string(n) + " not checked: " + why;
    if (auto e = unchecked_example.find(why); e != unchecked_example.end()) s += " (" + e->second + ")";
  }
  if (!error.empty()) s += "; " + error;
  for (const std::string& w : wrong_fields) s += "\n  " + w;
  return s;
}

void log_result(const char* linker, const std::string& output, const result& r) {
  const char* path = std::getenv("ZUL_LINK_CHECK_LOG");
  if (path == nullptr || *path == '\0') return;
  std::ofstream log(path, std::ios::app);
  log << linker << ' ' << output << ' ' << r.relocations << ' ' << r.right << ' ' << r.wrong;
  uint64_t unchecked = 0;
  for (const auto& [why, n] : r.unchecked) unchecked += n;
  log << ' ' << unchecked << '\n';
}

result check(const std::string& output, const placement& where) {
  result r;
  if (const std::optional<uint64_t> size = files::file_size(output); size && *size > files::MAX_FILE_SIZE) {
    r.error = output + ": " + std::to_string(*size) + " bytes, too large to check";
    return r;
  }
  std::vector<uint8_t> bytes = read_file(output);
  // A PE image has its own checker, with its own reading of images and COFF objects.
  if (coff::is_pe_image(bytes)) return coff::check(output, bytes, where);
  output_image o;
  if (std::string why = read_output(o, output, std::move(bytes)); !why.empty()) {
    r.error = why;
    return r;
  }
  run checking(o, r);
  for (const auto& [name, placed] : where.inputs) {
    checking.input(name, placed);
    if (!r.error.empty()) break;
  }
  return r;
}

}  // namespace relocheck
